import { BrowserRouter, Route, Routes } from "react-router";
import ConnectorsScreen from "./screens/ConnectorsScreen.jsx";
import DashboardScreen from "./screens/DashboardScreen.jsx";
import ModeChoiceScreen from "./screens/ModeChoiceScreen.jsx";
import TelegramSetupScreen from "./screens/TelegramSetupScreen.jsx";
import WelcomeScreen from "./screens/WelcomeScreen.jsx";

export default function App() {
  return (
    <BrowserRouter>
      <div className="min-h-screen bg-gray-50">
        <Routes>
          <Route path="/" element={<WelcomeScreen />} />
          <Route path="/mode-choice" element={<ModeChoiceScreen />} />
          <Route path="/telegram-setup" element={<TelegramSetupScreen />} />
          <Route path="/integrations" element={<ConnectorsScreen />} />
          <Route path="/dashboard" element={<DashboardScreen />} />
        </Routes>
      </div>
    </BrowserRouter>
  );
}
