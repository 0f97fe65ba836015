import { useState } from "react";
import { useNavigate } from "react-router";

const CONNECTORS = [
  { id: "n8n", name: "n8n" },
  { id: "odoo", name: "Odoo" },
  { id: "bitrix", name: "Bitrix24" },
  { id: "custom", name: "Custom Webhook" },
];

const FIELD_LABEL = "block text-sm font-medium text-gray-700 mb-2";
const HELP_MARK = "ml-2 text-gray-400 cursor-help";
const FIELD = "w-full px-4 py-3 border border-gray-300 rounded-lg focus:ring-2 focus:ring-blue-500";

function initialConnectors() {
  return CONNECTORS.map((connector) => ({ ...connector, enabled: false }));
}

export default function ConnectorsScreen() {
  const navigate = useNavigate();
  const [connectors, setConnectors] = useState(initialConnectors);

  const toggleConnector = (id) => {
    setConnectors((list) =>
      list.map((connector) => (connector.id === id ? { ...connector, enabled: !connector.enabled } : connector)),
    );
  };

  const updateConnector = (id, field, value) => {
    setConnectors((list) =>
      list.map((connector) => (connector.id === id ? { ...connector, [field]: value } : connector)),
    );
  };

  const testConnector = async (id) => {
    const connector = connectors.find((candidate) => candidate.id === id);
    if (!connector || !connector.enabled) return;

    try {
      // JSON.stringify leaves out the fields never typed into, so untouched ones stay absent.
      const response = await fetch("/api/test-connector", {
        method: "POST",
        headers: { "Content-Type": "application/json" },
        body: JSON.stringify({ target: connector.id, webhookUrl: connector.webhookUrl, apiKey: connector.apiKey }),
      });
      // The reply is judged by its body alone, whatever the status.
      const result = await response.json();
      if (result.success) {
        alert(`✅ ${id} connection successful!`);
      } else {
        alert(`❌ ${id} connection failed: ${result.message}`);
      }
    } catch (error) {
      alert(`❌ Error testing ${id}: ${error instanceof Error ? error.message : String(error)}`);
    }
  };

  return (
    <div className="min-h-screen bg-gray-50 p-8">
      <div className="max-w-4xl mx-auto">
        <h1 className="text-4xl font-bold text-gray-900 mb-4">Connect Your Tools</h1>
        <p className="text-lg text-gray-600 mb-8">
          Enable the services you want to control. Each requires a simple webhook URL and API key.
        </p>
        <div className="space-y-6">
          {connectors.map((connector) => (
            <div key={connector.id} className="bg-white rounded-xl shadow-lg p-6">
              <div className="flex items-center justify-between mb-4">
                <h3 className="text-xl font-semibold">{connector.name}</h3>
                <button
                  onClick={() => toggleConnector(connector.id)}
                  className={`relative inline-flex h-6 w-11 items-center rounded-full transition-colors ${
                    connector.enabled ? "bg-blue-600" : "bg-gray-200"
                  }`}
                >
                  <span
                    className={`inline-block h-4 w-4 transform rounded-full bg-white transition-transform ${
                      connector.enabled ? "translate-x-6" : "translate-x-1"
                    }`}
                  />
                </button>
              </div>
              {connector.enabled && (
                <div className="space-y-4">
                  <div>
                    <label className={FIELD_LABEL}>
                      Webhook URL
                      <span
                        className={HELP_MARK}
                        title="Find this in your n8n workflow settings or Odoo webhook configuration"
                      >
                        ?
                      </span>
                    </label>
                    <input
                      type="text"
                      value={connector.webhookUrl ?? ""}
                      onChange={(event) => updateConnector(connector.id, "webhookUrl", event.target.value)}
                      placeholder={`https://${connector.id}.example.com/webhook`}
                      className={FIELD}
                    />
                  </div>
                  <div>
                    <label className={FIELD_LABEL}>
                      API Key
                      <span className={HELP_MARK} title="Generate this in your service's API settings">
                        ?
                      </span>
                    </label>
                    <input
                      type="password"
                      value={connector.apiKey ?? ""}
                      onChange={(event) => updateConnector(connector.id, "apiKey", event.target.value)}
                      placeholder="STORED_IN_OS_KEYCHAIN"
                      className={FIELD}
                    />
                  </div>
                  <button
                    onClick={() => testConnector(connector.id)}
                    className="bg-green-600 hover:bg-green-700 text-white font-medium py-2 px-6 rounded-lg"
                  >
                    ✅ Test Connection
                  </button>
                </div>
              )}
            </div>
          ))}
        </div>
        <button
          onClick={() => navigate("/dashboard")}
          className="mt-8 w-full bg-blue-600 hover:bg-blue-700 text-white font-semibold py-4 px-8 rounded-lg text-lg"
        >
          Test & Finish
        </button>
      </div>
    </div>
  );
}
