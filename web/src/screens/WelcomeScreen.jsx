import { useNavigate } from "react-router";

export default function WelcomeScreen() {
  const navigate = useNavigate();

  return (
    <div className="min-h-screen flex flex-col items-center justify-center bg-gradient-to-br from-blue-50 to-indigo-100 p-8">
      <div className="max-w-2xl text-center">
        <h1 className="text-5xl font-bold text-gray-900 mb-6">Kestrova</h1>
        <p className="text-xl text-gray-600 mb-8 leading-relaxed">
          Turn your Telegram bot into a powerful command center. Connect to n8n, Odoo, Bitrix24, and more — all from a
          simple, beautiful interface.
        </p>
        <div className="space-y-4">
          <button
            onClick={() => navigate("/mode-choice")}
            className="w-full bg-blue-600 hover:bg-blue-700 text-white font-semibold py-4 px-8 rounded-lg text-lg transition duration-200"
          >
            Get Started
          </button>
          <p className="text-sm text-gray-500">Takes less than 10 minutes to set up</p>
        </div>
      </div>
    </div>
  );
}
