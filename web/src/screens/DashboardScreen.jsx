import { useState } from "react";

const TABS = ["chat", "buttons", "settings"];

const QUICK_BUTTONS = ["/sales", "/lead", "/report", "/invoice", "/task", "/meeting"];

// The rule in the settings card separates the everyday actions from the two that touch the whole setup.
const SETTINGS_ACTIONS = [
  { label: "Re-run Setup Wizard", className: "w-full text-left px-4 py-3 hover:bg-gray-50 rounded-lg" },
  { label: "Add More Integrations", className: "w-full text-left px-4 py-3 hover:bg-gray-50 rounded-lg" },
  { label: "View Logs", className: "w-full text-left px-4 py-3 hover:bg-gray-50 rounded-lg" },
];

const CONFIG_ACTIONS = [
  { label: "Export My Config", className: "w-full text-left px-4 py-3 hover:bg-gray-50 rounded-lg text-green-600" },
  { label: "Reset Everything", className: "w-full text-left px-4 py-3 hover:bg-gray-50 rounded-lg text-red-600" },
];

function ChatPanel({ chatText, onChatTextChange }) {
  return (
    <div>
      <h3 className="text-2xl font-bold mb-6">Chat</h3>
      <div className="bg-white rounded-xl shadow-lg p-6 h-96 flex flex-col">
        <div className="flex-1 overflow-y-auto mb-4">
          <p className="text-gray-500 text-center mt-20">Type /help to see available commands</p>
        </div>
        <div className="flex space-x-2">
          <input
            type="text"
            value={chatText}
            onChange={(event) => onChatTextChange(event.target.value)}
            placeholder="Type a command..."
            className="flex-1 px-4 py-3 border border-gray-300 rounded-lg"
          />
          <button className="bg-blue-600 text-white px-6 py-3 rounded-lg">Send</button>
        </div>
      </div>
    </div>
  );
}

function ButtonsPanel() {
  return (
    <div>
      <h3 className="text-2xl font-bold mb-6">Quick Buttons</h3>
      <div className="grid grid-cols-2 md:grid-cols-3 gap-4">
        {QUICK_BUTTONS.map((label) => (
          <button
            key={label}
            className="bg-white shadow-lg rounded-xl p-6 text-lg font-semibold text-blue-600 hover:bg-blue-50"
          >
            {label}
          </button>
        ))}
      </div>
    </div>
  );
}

function SettingsPanel() {
  return (
    <div>
      <h3 className="text-2xl font-bold mb-6">Settings</h3>
      <div className="bg-white rounded-xl shadow-lg p-6 space-y-4">
        {SETTINGS_ACTIONS.map((action) => (
          <button key={action.label} className={action.className}>
            {action.label}
          </button>
        ))}
        <hr />
        {CONFIG_ACTIONS.map((action) => (
          <button key={action.label} className={action.className}>
            {action.label}
          </button>
        ))}
      </div>
    </div>
  );
}

export default function DashboardScreen() {
  const [activeTab, setActiveTab] = useState("chat");
  const [chatText, setChatText] = useState("");

  return (
    <div className="min-h-screen bg-gray-50 flex">
      <div className="w-64 bg-white shadow-lg">
        <div className="p-6">
          <h2 className="text-2xl font-bold text-gray-900">Dashboard</h2>
        </div>
        <nav className="px-4 pb-4">
          {TABS.map((tab) => (
            <button
              key={tab}
              onClick={() => setActiveTab(tab)}
              className={`w-full text-left px-4 py-3 rounded-lg mb-2 capitalize ${
                activeTab === tab ? "bg-blue-600 text-white" : "text-gray-700 hover:bg-gray-100"
              }`}
            >
              {tab}
            </button>
          ))}
        </nav>
      </div>
      <div className="flex-1 p-8">
        {activeTab === "chat" && <ChatPanel chatText={chatText} onChatTextChange={setChatText} />}
        {activeTab === "buttons" && <ButtonsPanel />}
        {activeTab === "settings" && <SettingsPanel />}
      </div>
    </div>
  );
}
