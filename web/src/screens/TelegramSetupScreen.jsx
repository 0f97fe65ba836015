import { useState } from "react";
import { useNavigate } from "react-router";

const CODE_CHIP = "bg-white px-2 py-1 rounded";

const TUTORIAL_STEPS = [
  <>
    Open Telegram and search for <strong>@BotFather</strong>
  </>,
  <>
    {'Tap "Start," then send the message '}
    <code className={CODE_CHIP}>/newbot</code>
  </>,
  <>{'Choose any name (e.g., "My Work Helper")'}</>,
  <>
    {"Choose a username ending in "}
    <code className={CODE_CHIP}>bot</code>
    {" (e.g., myworkhelper_bot)"}
  </>,
  <>BotFather replies with a long code — that's your Bot Token</>,
  <>Copy it and paste it back in this app</>,
];

const TUTORIAL_PICTURES = [
  { src: "/tutorials/botfather-step1.png", alt: "Step 1" },
  { src: "/tutorials/botfather-step2.png", alt: "Step 2" },
  { src: "/tutorials/botfather-step3.png", alt: "Step 3" },
];

export default function TelegramSetupScreen() {
  const navigate = useNavigate();
  const [botToken, setBotToken] = useState("");
  const [showTutorial, setShowTutorial] = useState(false);

  // Any text counts as a token, blanks included: only the empty field holds the user back.
  const handleSave = () => {
    if (botToken !== "") navigate("/integrations");
  };

  return (
    <div className="min-h-screen flex flex-col items-center justify-center bg-gray-50 p-8">
      <div className="max-w-2xl w-full">
        <h1 className="text-4xl font-bold text-gray-900 mb-4 text-center">Telegram Setup</h1>
        <p className="text-lg text-gray-600 mb-8 text-center">Connect your Telegram bot with a simple token</p>
        <div className="bg-white rounded-xl shadow-lg p-8 mb-6">
          <label className="block text-sm font-medium text-gray-700 mb-2">Bot Token</label>
          <input
            type="password"
            value={botToken}
            onChange={(event) => setBotToken(event.target.value)}
            placeholder="Paste your Bot Token from @BotFather"
            className="w-full px-4 py-3 border border-gray-300 rounded-lg focus:ring-2 focus:ring-blue-500 focus:border-transparent"
          />
          <p className="mt-2 text-sm text-gray-500">
            <button
              onClick={() => setShowTutorial(!showTutorial)}
              className="text-blue-600 hover:text-blue-700 font-medium"
            >
              {showTutorial ? "Hide tutorial" : "Don't have one? Click to learn how (30 seconds)"}
            </button>
          </p>
          {showTutorial && (
            <div className="mt-6 p-6 bg-blue-50 rounded-lg">
              <h3 className="font-semibold text-lg mb-4">How to get your Bot Token:</h3>
              <ol className="list-decimal list-inside space-y-3">
                {TUTORIAL_STEPS.map((step, index) => (
                  <li key={index}>{step}</li>
                ))}
              </ol>
              <div className="mt-4 flex space-x-4">
                {TUTORIAL_PICTURES.map((picture) => (
                  <img key={picture.src} src={picture.src} alt={picture.alt} className="w-1/3 rounded" />
                ))}
              </div>
            </div>
          )}
        </div>
        <button
          onClick={handleSave}
          disabled={botToken === ""}
          className="w-full bg-blue-600 hover:bg-blue-700 disabled:bg-gray-300 text-white font-semibold py-4 px-8 rounded-lg text-lg transition duration-200"
        >
          Save my Telegram bot
        </button>
      </div>
    </div>
  );
}
