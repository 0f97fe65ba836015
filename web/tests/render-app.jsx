import { StrictMode } from "react";
import { render } from "@testing-library/react";
import userEvent from "@testing-library/user-event";
import App from "../src/App.jsx";

// Starts the page the way a load at `path` does: the router reads the document's location once.
export function renderAt(path) {
  window.history.pushState(null, "", path);
  const user = userEvent.setup();
  const view = render(
    <StrictMode>
      <App />
    </StrictMode>,
  );
  return { user, ...view };
}

export function frame(container) {
  return container.firstElementChild;
}
