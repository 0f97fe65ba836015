"""Calls of the built-in services from inside a page, each with a time limit of its own, so that a call
the shell never answers shows as such instead of holding the test up."""

# A handler given as the text "record:NAME" becomes a page callback that keeps what it is called with
# in window.__records[NAME].
CALL = """
const [module, message, limit, done] = arguments;
window.__records = window.__records || {};
for (const [key, value] of Object.entries(message)) {
  if (typeof value === 'string' && value.startsWith('record:')) {
    const name = value.slice('record:'.length);
    window.__records[name] = window.__records[name] || [];
    message[key] = window.__KESTROVA__.transformCallback(record => window.__records[name].push(record));
  }
}
const timer = setTimeout(() => done({hung: true}), limit);
window.__KESTROVA_INVOKE__('builtin', {__module: module, message})
  .then(value => { clearTimeout(timer); done({value: value === undefined ? null : value}); },
        error => { clearTimeout(timer); done({error: String(error)}); });
"""

RECORDS = "return (window.__records || {})[arguments[0]] || []"


def call(session, module, message, limit=10):
    """{"value": ...} or {"error": text}; {"hung": True} when no answer came within the limit."""
    return session.execute_async(CALL, module, message, int(limit * 1000), timeout=limit + 20)


def records(session, name):
    return session.try_execute(RECORDS, name) or []


def manage(label, sub_command, payload=None):
    command = {"type": sub_command}
    if payload is not None:
        command["payload"] = payload
    data = {"cmd": command}
    if label is not None:
        data["label"] = label
    return {"cmd": "manage", "data": data}
