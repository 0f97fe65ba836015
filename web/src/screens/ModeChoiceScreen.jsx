import { useState } from "react";
import { useNavigate } from "react-router";

const MODES = [
  {
    id: "telegram",
    symbol: "📱",
    title: "Telegram Only",
    description: "Control everything from Telegram. No desktop window — perfect for people always on their phone.",
  },
  {
    id: "desktop",
    symbol: "🖥️",
    title: "Desktop App",
    description: "A dedicated app with buttons, chat box, and settings. Great for desktop-focused workflows.",
  },
  {
    id: "both",
    symbol: "🔗",
    title: "Both",
    description: "Use Telegram on mobile and the desktop app when at your computer. Best of both worlds.",
  },
];

export default function ModeChoiceScreen() {
  const navigate = useNavigate();
  const [usageMode, setUsageMode] = useState(null);

  const handleContinue = () => {
    if (usageMode) navigate("/telegram-setup");
  };

  return (
    <div className="min-h-screen flex flex-col items-center justify-center bg-gray-50 p-8">
      <div className="max-w-2xl w-full">
        <h1 className="text-4xl font-bold text-gray-900 mb-4 text-center">Choose Your Mode</h1>
        <p className="text-lg text-gray-600 mb-12 text-center">How do you want to use Kestrova?</p>
        <div className="grid grid-cols-1 md:grid-cols-3 gap-6 mb-8">
          {MODES.map((mode) => (
            <button
              key={mode.id}
              onClick={() => setUsageMode(mode.id)}
              className={`p-8 rounded-xl border-2 transition duration-200 ${
                usageMode === mode.id ? "border-blue-600 bg-blue-50" : "border-gray-200 hover:border-gray-300"
              }`}
            >
              <div className="text-6xl mb-4">{mode.symbol}</div>
              <h3 className="text-xl font-semibold mb-2">{mode.title}</h3>
              <p className="text-gray-600">{mode.description}</p>
            </button>
          ))}
        </div>
        <button
          onClick={handleContinue}
          disabled={!usageMode}
          className="w-full bg-blue-600 hover:bg-blue-700 disabled:bg-gray-300 text-white font-semibold py-4 px-8 rounded-lg text-lg transition duration-200"
        >
          Continue
        </button>
      </div>
    </div>
  );
}
