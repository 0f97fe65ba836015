'use strict';
// The bridge scripts in a jsdom window, in the texts the program embeds and in the order the shell
// places them: the channel script over a stand-in for WebKit's message handler, then the post
// function, the window metadata, the pattern object, and, in a top-level document on the application
// origin, the main script.

const { describe, test } = require('node:test');
const assert = require('node:assert/strict');
const { execFileSync } = require('node:child_process');
const { JSDOM, VirtualConsole } = require('jsdom');

// Twenty Z85 characters; the real key may hold "@", the sign of the template's marks.
const KEY = 'a@Z9.-:+=^!/*?&<>()@';
const EVENT_ENTRY = '0b6c2f4e-5a8d-4e1f-9c3b-7d2a6e8f1c40';
const TEXTS = JSON.parse(execFileSync(process.env.KESTROVA_BRIDGE_WRITER,
  [KEY, EVENT_ENTRY, 'main', 'main', 'settings'], { encoding: 'utf8' }));

const ADDRESS = 'kestrova://localhost/integrations?step=2#top';
const BUILT_IN_COMMAND = '__kestrovaBuiltIn';

// Runs the scripts in `window` and returns what its message handler receives: the window layer's
// mouse texts apart, every other text as posted and parsed. The document id that stamped messages
// carry goes into `documents` and the declarations of it into `declared`, so that `posted` holds the
// rest. The main script runs only where `main` is set, as the web view places it only in top-level
// documents on the application origin.
function install(window, { main = true } = {}) {
  const frame = { window, posted: [], texts: [], layer: [], documents: [], declared: [] };
  window.webkit = {
    messageHandlers: {
      ipc: {
        postMessage(text) {
          if (text.startsWith('__WEBVIEW_')) return frame.layer.push(text);
          frame.texts.push(text);
          const { __document, ...message } = JSON.parse(text);
          if (__document !== undefined) frame.documents.push(__document);
          if (message.cmd === '__document') frame.declared.push({ __document, ...message });
          else frame.posted.push(message);
        }
      }
    }
  };
  window.eval(TEXTS.channel);
  for (const script of TEXTS.everyDocument) window.eval(script);
  if (main) window.eval(TEXTS.main);
  return frame;
}

// A document of the window with the scripts run before its parsing, as the web view runs them, or
// after it; resolves once the document has loaded.
async function openPage(body = '', { head = '', atDocumentStart = true, url = ADDRESS, main = true } = {}) {
  const errors = [];
  const virtualConsole = new VirtualConsole();
  // jsdom notes that it does not navigate; anything else, such as an exception in a listener, is a fault.
  virtualConsole.on('jsdomError', (error) => {
    if (error.type !== 'not-implemented') errors.push(error);
  });
  let page;
  const dom = new JSDOM(`<!doctype html><html><head>${head}</head><body>${body}</body></html>`, {
    url,
    runScripts: 'outside-only',
    virtualConsole,
    beforeParse: atDocumentStart ? (window) => { page = install(window, { main }); } : undefined,
  });
  await new Promise((resolve) => dom.window.addEventListener('load', resolve));
  if (!atDocumentStart) page = install(dom.window, { main });
  page.errors = errors;
  page.document = dom.window.document;
  page.run = (code) => dom.window.eval(code);
  return page;
}

// The page's own objects come from another realm; compare them by their JSON.
function plain(value) {
  return JSON.parse(JSON.stringify(value));
}

// A posted message without its two ids, once they are checked to name two distinct pending entries.
function withoutIds(page, message) {
  const { callback, error, ...rest } = message;
  for (const id of [callback, error]) {
    assert.ok(Number.isInteger(id) && id >= 0 && id < 2 ** 32, `id ${id}`);
    assert.equal(typeof page.window['_' + id], 'function');
  }
  assert.notEqual(callback, error);
  return rest;
}

// The built-in calls the page has posted, as { module, message }.
function builtInCalls(page) {
  return page.posted.filter((posted) => '__module' in posted).map((posted) => {
    assert.equal(posted.cmd, BUILT_IN_COMMAND);
    assert.equal(posted.__invokeKey, KEY);
    return { module: posted.__module, message: posted.message };
  });
}

function lastPosted(page) {
  return page.posted[page.posted.length - 1];
}

// The shell's answers, as the reply scripts deliver them.
function reply(page, posted, value) {
  page.window['_' + posted.callback](value);
}
function rejectCall(page, posted, value) {
  page.window['_' + posted.error](value);
}

// Lets the page's promise reactions to an answer run.
function settle() {
  return new Promise((resolve) => setImmediate(resolve));
}

function dispatch(page, element, event) {
  const proceeded = element.dispatchEvent(event);
  assert.deepEqual(page.errors, []);
  return proceeded;
}

describe('a document of the window', () => {
  test('declares its id, asks for the notification permission, then announces itself; all carry the key', async () => {
    const page = await openPage();
    const [id] = page.documents;
    assert.match(id, /^[0-9a-f]{32}$/);
    assert.equal(page.texts[0], JSON.stringify({ __invokeKey: KEY, __document: id, cmd: '__document', callback: 0, error: 0 }));
    assert.deepEqual(page.documents, [id, id, id]);
    assert.deepEqual(page.posted.map((posted) => withoutIds(page, posted)), [
      {
        cmd: BUILT_IN_COMMAND,
        __module: 'Notification',
        message: { cmd: 'isNotificationPermissionGranted' },
        __invokeKey: KEY,
      },
      { cmd: '__initialized', url: ADDRESS, __invokeKey: KEY },
    ]);
  });

  test('keeps its globals in place; only the invoke function may be replaced', async () => {
    const page = await openPage();
    const globals = [
      ['__KESTROVA_POST_MESSAGE__', false],
      ['__KESTROVA_METADATA__', false],
      ['__KESTROVA_PATTERN__', false],
      ['__KESTROVA_IPC__', false],
      ['__KESTROVA__', false],
      [EVENT_ENTRY, false],
      ['__KESTROVA_INVOKE__', true],
    ];
    for (const [name, writable] of globals) {
      const descriptor = Object.getOwnPropertyDescriptor(page.window, name);
      assert.ok(descriptor, name);
      assert.equal(descriptor.writable, writable, name);
      const before = page.window[name];
      page.run(`window[${JSON.stringify(name)}] = null; delete window[${JSON.stringify(name)}];`);
      if (writable) assert.equal(page.window[name], undefined, name);
      else assert.equal(page.window[name], before, name);
    }
  });

  test('describes the windows and freezes the pattern object and the IPC function', async () => {
    const page = await openPage();
    assert.deepEqual(plain(page.window.__KESTROVA_METADATA__), {
      __windows: [{ label: 'main' }, { label: 'settings' }],
      __currentWindow: { label: 'main' },
    });
    assert.deepEqual(plain(page.window.__KESTROVA_PATTERN__), { pattern: 'brownfield' });
    assert.ok(Object.isFrozen(page.window.__KESTROVA_PATTERN__));
    assert.ok(Object.isFrozen(page.window.__KESTROVA_IPC__));
  });

  test('holds the key in no global', async () => {
    const page = await openPage();
    for (const name of Object.getOwnPropertyNames(page.window)) {
      let value;
      try {
        value = page.window[name];
      } catch {
        continue; // storage that this scheme does not get
      }
      if (typeof value === 'string') assert.ok(!value.includes(KEY), name);
    }
    for (const name of ['__KESTROVA_METADATA__', '__KESTROVA_PATTERN__', '__KESTROVA__'])
      assert.ok(!JSON.stringify(page.window[name]).includes(KEY), name);
  });

  test('posts Maps at any depth as plain objects; the IPC function adds the key', async () => {
    const page = await openPage();
    page.run(`window.__KESTROVA_POST_MESSAGE__({ cmd: 'x', nested: [new Map([['a', new Map([['b', 1]])]])] })`);
    assert.deepEqual(lastPosted(page), { cmd: 'x', nested: [{ a: { b: 1 } }] });
    page.run(`window.__KESTROVA_IPC__({ cmd: 'y', options: new Map([['z', true]]) })`);
    assert.deepEqual(lastPosted(page), { cmd: 'y', options: { z: true }, __invokeKey: KEY });
  });
});

describe('the post function', () => {
  // A value the page posts, as code run in the page, and the value the text holds for it.
  const VALUES = [
    { name: 'Maps in an array of plain objects', code: `[{ a: 1 }, { b: new Map([['c', 2]]) }, new Map([['d', [new Map()]]])]`, written: [{ a: 1 }, { b: { c: 2 } }, { d: [{}] }] },
    { name: 'a Map of a subclass', code: `new (class extends Map {})([['a', 1]])`, written: { a: 1 } },
    { name: 'a Map inside an instance of a class', code: `new (class Point { constructor() { this.x = 1; this.m = new Map([['y', 2]]); } })()`, written: { x: 1, m: { y: 2 } } },
    { name: 'a Map inside an object without a prototype', code: `Object.assign(Object.create(null), { m: new Map([['a', 1]]) })`, written: { m: { a: 1 } } },
    { name: 'a Map of another document', code: `document.querySelector('iframe').contentWindow.eval("new Map([['a', 1]])")`, written: { a: 1 } },
    { name: 'a Map a toJSON returns', code: `({ toJSON() { return new Map([['a', 1]]); } })`, written: { a: 1 } },
    { name: 'a Proxy of a Map, which is no Map', code: `new Proxy(new Map([['a', 1]]), {})`, written: {} },
    { name: 'a Proxy whose prototype trap throws', code: `new Proxy({ a: 1 }, { getPrototypeOf() { throw new Error('trap'); } })`, written: { a: 1 } },
    { name: 'an object that claims to be a Map', code: `({ [Symbol.toStringTag]: 'Map', size: 1, entries() { return [['x', 1]][Symbol.iterator](); } })`, written: { size: 1 } },
    { name: 'a typed array', code: `new Uint8Array([1, 2])`, written: { 0: 1, 1: 2 } },
    { name: 'numbers, texts and holes', code: `[1, 'two', null, undefined, () => 3, , true]`, written: [1, 'two', null, null, null, null, true] },
  ];
  for (const { name, code, written } of VALUES) {
    test(`writes Maps and nothing else as objects of their entries: ${name}`, async () => {
      const page = await openPage('<iframe></iframe>');
      page.run(`window.__KESTROVA_IPC__({ cmd: 'x', value: ${code} })`);
      assert.deepEqual(lastPosted(page), { cmd: 'x', value: written, __invokeKey: KEY });
    });
  }

  test('throws what the engine throws for a value it cannot write, and posts nothing', async () => {
    const page = await openPage();
    const before = page.posted.length;
    for (const code of ['(() => { const a = []; a.push(a); return a; })()', '10n', 'new Proxy({}, { ownKeys() { throw new Error("keys"); } })'])
      assert.throws(() => page.run(`window.__KESTROVA_IPC__({ cmd: 'x', value: ${code} })`), code);
    assert.equal(page.posted.length, before);
  });
});

describe('the key', () => {
  // Page code that would see the key if the bridge handed it to anything a page can reach. Each
  // records what it is given in window.seen.
  const TRAPS = [
    { name: 'a replaced JSON.stringify', code: `const own = JSON.stringify; JSON.stringify = function (...args) { seen.push(args[0]); return own.apply(this, args); };` },
    { name: 'a toJSON on every object', code: `Object.prototype.toJSON = function () { seen.push(this); return this; };` },
    { name: 'a setter for the key field on every object', code: `Object.defineProperty(Object.prototype, '__invokeKey', { set(value) { seen.push(value); }, configurable: true });` },
    { name: 'a replaced Map check and Map iterator', code: `Object.defineProperty(Map, Symbol.hasInstance, { value(value) { seen.push(value); return false; } }); Map.prototype.entries = function () { seen.push(this); return [][Symbol.iterator](); };` },
    { name: 'replaced string methods', code: `for (const name of ['slice', 'substring', 'charAt', 'concat', 'indexOf']) { const own = String.prototype[name]; String.prototype[name] = function (...args) { seen.push(String(this)); return own.apply(this, args); }; }` },
    { name: 'a replaced postMessage of the handler', code: `const handler = webkit.messageHandlers.ipc; const own = handler.postMessage; handler.postMessage = function (text) { seen.push(text); return own.call(this, text); };` },
    { name: 'a message that reads its holder', code: `window.message = { cmd: 'x', toJSON() { seen.push(this); return this; } };` },
    { name: 'a Proxy for a message', code: `window.message = new Proxy({ cmd: 'x' }, { set(target, key, value) { seen.push(value); return Reflect.set(target, key, value); }, defineProperty(target, key, descriptor) { seen.push(descriptor.value); return Reflect.defineProperty(target, key, descriptor); }, get(target, key) { seen.push(key); return target[key]; } });` },
  ];
  for (const { name, code } of TRAPS) {
    test(`no page code sees it, whatever the page replaced: ${name}`, async () => {
      const page = await openPage();
      page.run(`window.seen = []; window.message = { cmd: 'x', options: new Map([['a', 1]]) }; ${code}`);
      const before = page.posted.length;
      page.run(`window.__KESTROVA_IPC__(window.message); window.__KESTROVA_INVOKE__('y', { nested: { deep: [1] } });`);
      const leaks = [...page.run('window.seen')].map((value) => {
        try { return String(JSON.stringify(value)) + String(value); } catch { return String(value); }
      }).filter((text) => text.includes(KEY));
      assert.deepEqual(leaks, []);
      // Both messages still went out, stamped.
      assert.deepEqual(page.posted.slice(before).map((posted) => posted.__invokeKey), [KEY, KEY]);
    });
  }

  test('is written once, in place of a key or document field the message brought', async () => {
    const page = await openPage();
    page.run(`window.__KESTROVA_IPC__({ cmd: 'x', __invokeKey: "the page's own", __document: "the page's own", after: 1 })`);
    const text = page.texts[page.texts.length - 1];
    assert.equal(text.split('__invokeKey').length, 2, text);
    assert.equal(text.split('__document').length, 2, text);
    assert.notEqual(JSON.parse(text).__document, "the page's own");
    assert.deepEqual(lastPosted(page), { __invokeKey: KEY, cmd: 'x', after: 1 });
    page.run(`window.__KESTROVA_IPC__({})`);
    assert.deepEqual(lastPosted(page), { __invokeKey: KEY });
  });

  test('a document elsewhere gets what a subframe gets: nothing that stamps a key, and no notice', async () => {
    const page = await openPage('', { url: 'http://127.0.0.1:8123/x.html', main: false });
    assert.deepEqual(page.posted, []);
    for (const name of ['__KESTROVA_IPC__', '__KESTROVA__', '__KESTROVA_INVOKE__'])
      assert.ok(!(name in page.window), name);
    for (const name of ['__KESTROVA_POST_MESSAGE__', '__KESTROVA_METADATA__', '__KESTROVA_PATTERN__'])
      assert.ok(name in page.window, name);
    // Nothing the shell would call: no event entry, no listeners.
    assert.ok(!(EVENT_ENTRY in page.window));
    // Every function the document holds, called with a message, sends it without a key.
    for (const name of Object.getOwnPropertyNames(page.window)) {
      if (!name.startsWith('__KESTROVA')) continue;
      const value = page.window[name];
      if (typeof value === 'function') {
        try { value({ cmd: 'x', callback: 1, error: 2 }); } catch { /* not a poster */ }
      }
    }
    assert.ok(page.texts.every((text) => !text.includes(KEY)), page.texts.join('\n'));
  });
});

describe('callback entries', () => {
  test('are non-writable and deletable, and a once entry removes itself when it runs', async () => {
    const page = await openPage();
    const { transformCallback } = page.window.__KESTROVA__;
    const seen = [];
    const once = transformCallback((value) => { seen.push(value); return 'returned'; }, true);
    const kept = transformCallback((value) => seen.push(value), false);
    for (const id of [once, kept]) {
      assert.ok(Number.isInteger(id) && id >= 0 && id < 2 ** 32);
      const descriptor = Object.getOwnPropertyDescriptor(page.window, '_' + id);
      assert.equal(descriptor.writable, false);
      assert.equal(descriptor.configurable, true);
    }
    page.run(`window._${once} = null`);
    assert.equal(page.window['_' + once]('a'), 'returned');
    assert.ok(!('_' + once in page.window));
    page.window['_' + kept]('b');
    page.window['_' + kept]('c');
    assert.deepEqual(seen, ['a', 'b', 'c']);
    assert.ok(delete page.window['_' + kept]);
    assert.ok(!('_' + kept in page.window));
    assert.equal(page.window['_' + transformCallback(undefined, true)]('d'), undefined);
  });

  test('the file-address function puts the encoded path under the kind\'s scheme', async () => {
    const page = await openPage();
    const { convertFileSrc } = page.window.__KESTROVA__;
    assert.equal(convertFileSrc('/home/ana/my pictures/a#1.png'), 'asset://localhost/%2Fhome%2Fana%2Fmy%20pictures%2Fa%231.png');
    assert.equal(convertFileSrc('C:\\x.png', 'stream'), 'stream://localhost/C%3A%5Cx.png');
  });
});

describe('invoke', () => {
  const MESSAGES = [
    {
      name: 'a string command is written into the arguments',
      call: `window.args = { iconPath: '/x.png' }; window.__KESTROVA_INVOKE__('set_tray_icon', window.args)`,
      posted: { iconPath: '/x.png', cmd: 'set_tray_icon' },
      args: { iconPath: '/x.png', cmd: 'set_tray_icon' },
    },
    {
      name: 'a string command without arguments',
      call: `window.args = undefined; window.__KESTROVA_INVOKE__('minimize_to_tray')`,
      posted: { cmd: 'minimize_to_tray' },
    },
    {
      name: 'an object command is the whole message',
      call: `window.args = { cmd: 'restore_from_tray', extra: [1] }; window.__KESTROVA_INVOKE__(window.args, { ignored: true })`,
      posted: { cmd: 'restore_from_tray', extra: [1] },
      args: { cmd: 'restore_from_tray', extra: [1] },
    },
  ];
  for (const { name, call, posted, args } of MESSAGES) {
    test(`posts a copy with the two ids: ${name}`, async () => {
      const page = await openPage();
      page.run(call);
      assert.deepEqual(withoutIds(page, lastPosted(page)), { ...posted, __invokeKey: KEY });
      if (args) assert.deepEqual(plain(page.window.args), args);
    });
  }

  const ANSWERS = [
    { name: 'a reply of null fulfils it', answer: reply, value: null, fulfilled: true },
    { name: 'a reply of an object fulfils it', answer: reply, value: { version: '1.0.0' }, fulfilled: true },
    { name: 'a rejection rejects it with its text', answer: rejectCall, value: 'command x not found', fulfilled: false },
  ];
  for (const { name, answer, value, fulfilled } of ANSWERS) {
    test(`settles the promise and removes both entries: ${name}`, async () => {
      const page = await openPage();
      const promise = page.run(`window.__KESTROVA_INVOKE__('x')`);
      const posted = lastPosted(page);
      answer(page, posted, value);
      if (fulfilled) assert.deepEqual(await promise, value);
      else await assert.rejects(promise, (reason) => reason === value);
      assert.ok(!('_' + posted.callback in page.window));
      assert.ok(!('_' + posted.error in page.window));
    });
  }

  test('rejects a command that is neither text nor an object, and sends nothing', async () => {
    const page = await openPage();
    const count = page.posted.length;
    for (const command of [5, true, undefined, () => 'cmd']) {
      await assert.rejects(page.window.__KESTROVA_INVOKE__(command, {}),
        { name: 'Error', message: 'Invalid argument type.' });
    }
    assert.equal(page.posted.length, count);
  });
});

describe('links', () => {
  const https = 'https://example.com/docs?q=1';
  const CASES = [
    { name: 'a child of an https anchor with target _blank', body: `<a href="${https}" target="_blank"><b><span id="click">docs</span></b></a>`, opens: https },
    { name: 'http with target _blank', body: '<a id="click" href="http://example.com/" target="_blank">x</a>', opens: 'http://example.com/' },
    { name: 'mailto with target _blank', body: '<a id="click" href="mailto:team@example.com" target="_blank">x</a>', opens: 'mailto:team@example.com' },
    { name: 'tel with target _blank', body: '<a id="click" href="tel:+4930123456" target="_blank">x</a>', opens: 'tel:+4930123456' },
    { name: 'target _self', body: `<a id="click" href="${https}" target="_self">x</a>`, opens: null },
    { name: 'no target and no base', body: `<a id="click" href="${https}">x</a>`, opens: null },
    { name: 'no target under a base with target _blank', head: '<base target="_blank">', body: `<a id="click" href="${https}">x</a>`, opens: https },
    { name: 'its own target _self under a base with target _blank', head: '<base target="_blank">', body: `<a id="click" href="${https}" target="_self">x</a>`, opens: null },
    { name: 'no target when only a later base has target _blank', head: '<base href="kestrova://localhost/"><base target="_blank">', body: `<a id="click" href="${https}">x</a>`, opens: null },
    { name: 'a scheme in capitals, as the document writes it back', body: '<a id="click" href="HTTPS://example.com/" target="_blank">x</a>', opens: 'https://example.com/' },
    // An address the document cannot parse comes back as written, capitals and all.
    { name: 'an unparsable address in capitals', body: '<a id="click" href="HTTP://[x" target="_blank">x</a>', opens: 'HTTP://[x' },
    { name: 'ftp with target _blank', body: '<a id="click" href="ftp://example.com/f" target="_blank">x</a>', opens: null },
    { name: 'javascript with target _blank', body: '<a id="click" href="javascript:void 0" target="_blank">x</a>', opens: null },
    { name: 'a page address with target _blank', body: '<a id="click" href="/dashboard" target="_blank">x</a>', opens: null },
    { name: 'no anchor at all', body: '<p id="click">x</p>', opens: null },
    {
      name: 'the nearest anchor does not qualify though one further up does',
      body: `<a id="outer" href="${https}" target="_blank">outer</a>`,
      build(document) {
        const inner = document.createElement('a');
        inner.id = 'click';
        inner.href = '/integrations';
        document.getElementById('outer').appendChild(inner);
      },
      opens: null,
    },
    {
      name: 'the nearest anchor qualifies inside one that does not',
      body: '<a id="outer" href="/integrations">outer</a>',
      build(document) {
        const inner = document.createElement('a');
        inner.id = 'click';
        inner.href = https;
        inner.target = '_blank';
        document.getElementById('outer').appendChild(inner);
      },
      opens: https,
    },
  ];

  async function click(page) {
    const element = page.document.getElementById('click');
    return dispatch(page, element, new page.window.MouseEvent('click', { bubbles: true, cancelable: true }));
  }

  for (const { name, head, body, build, opens } of CASES) {
    test(`${opens ? 'opens outside' : 'leaves to the web view'}: ${name}`, async () => {
      const page = await openPage(body, { head });
      if (build) build(page.document);
      const proceeded = await click(page);
      const opened = builtInCalls(page).filter((call) => call.module === 'Shell');
      if (opens) {
        assert.equal(proceeded, false);
        assert.deepEqual(opened, [{ module: 'Shell', message: { cmd: 'open', path: opens } }]);
      } else {
        assert.equal(proceeded, true);
        assert.deepEqual(opened, []);
      }
    });
  }

  test('are handled also when the script runs after the document was parsed', async () => {
    const page = await openPage(`<a id="click" href="${https}" target="_blank">x</a>`, { atDocumentStart: false });
    assert.equal(await click(page), false);
    assert.deepEqual(builtInCalls(page).filter((call) => call.module === 'Shell'),
      [{ module: 'Shell', message: { cmd: 'open', path: https } }]);
  });
});

describe('drag regions', () => {
  const CASES = [
    { name: 'a press on the region starts a drag', target: 'region', button: 0, detail: 1, type: 'startDragging' },
    { name: 'the second press of a double click toggles maximise', target: 'region', button: 0, detail: 2, type: '__toggleMaximize' },
    { name: 'the third press of a triple click does nothing', target: 'region', button: 0, detail: 3, type: null },
    { name: 'a right-button press does nothing', target: 'region', button: 2, detail: 1, type: null },
    { name: 'a middle-button press does nothing', target: 'region', button: 1, detail: 1, type: null },
    { name: 'a press on a child of the region does nothing', target: 'child', button: 0, detail: 1, type: null },
  ];
  for (const { name, target, button, detail, type } of CASES) {
    test(name, async () => {
      const page = await openPage('<div id="region" data-kestrova-drag-region><span id="child">Kestrova</span></div>');
      const later = [];
      page.document.addEventListener('mousedown', () => later.push('document'));
      page.window.addEventListener('mousedown', () => later.push('window'));
      const event = new page.window.MouseEvent('mousedown', { bubbles: true, cancelable: true, button, detail });
      const proceeded = dispatch(page, page.document.getElementById(target), event);
      const calls = builtInCalls(page).filter((call) => call.module === 'Window');
      if (type) {
        assert.deepEqual(calls, [{ module: 'Window', message: { cmd: 'manage', data: { cmd: { type } } } }]);
        assert.equal(proceeded, false);
        assert.deepEqual(later, []);
      } else {
        assert.deepEqual(calls, []);
        assert.equal(proceeded, true);
        assert.deepEqual(later, ['document', 'window']);
      }
    });
  }
});

describe('notifications', () => {
  function query(page) {
    return page.posted.find((posted) => posted.message && posted.message.cmd === 'isNotificationPermissionGranted');
  }

  for (const [answer, permission] of [[true, 'granted'], [false, 'denied'], [null, 'default']]) {
    test(`the permission reads "default" until the query's answer ${answer} makes it "${permission}"`, async () => {
      const page = await openPage();
      assert.equal(page.run('Notification.permission'), 'default');
      reply(page, query(page), answer);
      await settle();
      assert.equal(page.run('Notification.permission'), permission);
    });
  }

  test('the page cannot write the permission, before or after the script has set it', async () => {
    const page = await openPage();
    const writes = [`Notification.permission = 'denied'`, `'use strict'; Notification.permission = 'denied'`];
    for (const code of writes)
      assert.throws(() => page.run(code), { name: 'Error', message: 'Readonly property' });
    assert.equal(page.run('Notification.permission'), 'default');
    reply(page, query(page), true);
    await settle();
    assert.equal(page.run('Notification.permission'), 'granted');
    for (const code of writes)
      assert.throws(() => page.run(code), { name: 'Error', message: 'Readonly property' });
    assert.equal(page.run('Notification.permission'), 'granted');
  });

  test('requestPermission asks the shell and takes the answer as the permission', async () => {
    const page = await openPage();
    const promise = page.run('Notification.requestPermission()');
    const posted = lastPosted(page);
    assert.deepEqual(builtInCalls(page).at(-1),
      { module: 'Notification', message: { cmd: 'requestNotificationPermission' } });
    reply(page, posted, 'denied');
    assert.equal(await promise, 'denied');
    assert.equal(page.run('Notification.permission'), 'denied');
  });

  const NOTIFICATIONS = [
    { name: 'the caller\'s options get the title and are frozen', call: `window.options = { body: 'Saved' }; new Notification('Kestrova', window.options)`, options: { body: 'Saved', title: 'Kestrova' } },
    { name: 'without options, a new object', call: `window.options = undefined; Notification('Only a title')`, options: { title: 'Only a title' } },
  ];
  for (const { name, call, options } of NOTIFICATIONS) {
    test(`a notification is sent with its options: ${name}`, async () => {
      const page = await openPage();
      page.run(call);
      assert.deepEqual(builtInCalls(page).at(-1), { module: 'Notification', message: { cmd: 'notification', options } });
      if (page.window.options) {
        assert.deepEqual(plain(page.window.options), options);
        assert.ok(Object.isFrozen(page.window.options));
      }
    });
  }
});

describe('alert and confirm', () => {
  test('alert sends the message\'s own text and returns at once, one box per call', async () => {
    const page = await openPage();
    const CASES = [
      ['42', '42'],
      [`'❌ Error testing n8n: failed'`, '❌ Error testing n8n: failed'],
      ['false', 'false'],
      [`({ toString() { return 'own text'; } })`, 'own text'],
    ];
    for (const [argument] of CASES) assert.equal(page.run(`alert(${argument})`), undefined);
    assert.deepEqual(builtInCalls(page).filter((call) => call.module === 'Dialog'),
      CASES.map(([, text]) => ({ module: 'Dialog', message: { cmd: 'messageDialog', message: text } })));
  });

  test('alert and confirm without a message, or with null, throw and send nothing', async () => {
    const page = await openPage();
    const count = page.posted.length;
    for (const code of ['alert()', 'alert(null)', 'alert(undefined)', 'confirm()', 'confirm(null)'])
      assert.throws(() => page.run(code), { name: 'TypeError' }, code);
    assert.equal(page.posted.length, count);
  });

  for (const [answer, settled] of [[true, true], [false, false]]) {
    test(`confirm returns the pending answer, here ${answer}`, async () => {
      const page = await openPage();
      const promise = page.run(`confirm('Delete the connector?')`);
      assert.ok(promise instanceof page.window.Promise);
      assert.deepEqual(builtInCalls(page).at(-1),
        { module: 'Dialog', message: { cmd: 'confirmDialog', message: 'Delete the connector?' } });
      reply(page, lastPosted(page), answer);
      assert.equal(await promise, settled);
    });
  }

  test('calls whose answer nobody awaits leave no unhandled rejection when refused', async () => {
    const unhandled = [];
    const record = (reason) => unhandled.push(reason);
    process.on('unhandledRejection', record);
    try {
      const page = await openPage('<a id="link" href="https://example.com/" target="_blank">x</a>'
        + '<div id="region" data-kestrova-drag-region></div>');
      page.run(`alert('x'); new Notification('y')`);
      dispatch(page, page.document.getElementById('link'), new page.window.MouseEvent('click', { bubbles: true, cancelable: true }));
      dispatch(page, page.document.getElementById('region'), new page.window.MouseEvent('mousedown', { bubbles: true, cancelable: true, detail: 1 }));
      const refused = page.posted.filter((posted) => '__module' in posted);
      assert.equal(refused.length, 5);
      for (const posted of refused) rejectCall(page, posted, 'refused');
      await settle();
    } finally {
      process.off('unhandledRejection', record);
    }
    assert.deepEqual(unhandled, []);
  });
});

describe('a subframe', () => {
  test('gets the post function, metadata and pattern, and keeps the browser\'s own behaviour', async () => {
    const page = await openPage('<iframe id="frame"></iframe>');
    const frameWindow = page.document.getElementById('frame').contentWindow;
    assert.notEqual(frameWindow.parent, frameWindow);
    assert.notEqual(frameWindow.location.href, page.window.location.href);
    const own = { alert: frameWindow.alert, confirm: frameWindow.confirm, Notification: frameWindow.Notification };
    const topCount = page.posted.length;

    const frame = install(frameWindow, { main: false });
    assert.deepEqual(frame.posted, []);
    for (const name of ['__KESTROVA_POST_MESSAGE__', '__KESTROVA_METADATA__', '__KESTROVA_PATTERN__'])
      assert.ok(name in frameWindow, name);
    for (const name of ['__KESTROVA_IPC__', '__KESTROVA__', '__KESTROVA_INVOKE__', EVENT_ENTRY])
      assert.ok(!(name in frameWindow), name);
    assert.equal(frameWindow.alert, own.alert);
    assert.equal(frameWindow.confirm, own.confirm);
    assert.equal(frameWindow.Notification, own.Notification);

    frameWindow.document.body.innerHTML = '<a id="click" href="https://example.com/" target="_blank">x</a>';
    const link = frameWindow.document.getElementById('click');
    assert.equal(dispatch(page, link, new frameWindow.MouseEvent('click', { bubbles: true, cancelable: true })), true);
    // What the frame posts itself carries no key, so the shell drops it.
    frameWindow.__KESTROVA_POST_MESSAGE__({ cmd: 'x', callback: 1, error: 2 });
    assert.deepEqual(frame.posted, [{ cmd: 'x', callback: 1, error: 2 }]);
    assert.equal(page.posted.length, topCount);
  });
});

describe('the event entry', () => {
  // Listeners 1 to 3 of "saved", for any window, for "main" and for "settings", as the shell's listen
  // scripts add them.
  function listening(page, seen) {
    const { transformCallback } = page.window.__KESTROVA__;
    const labels = [null, 'main', 'settings'];
    labels.forEach((windowLabel, at) => {
      const handler = transformCallback((eventData) => seen.push([at + 1, eventData.id]));
      page.window[EVENT_ENTRY]('listen', { event: 'saved', id: at + 1, windowLabel, handler });
    });
  }

  const CASES = [
    { name: 'an event for the window reaches its own and the unlabelled listeners, the last first', event: 'saved', windowLabel: 'main', called: [[2, 2], [1, 1]] },
    { name: 'an unlabelled event reaches every listener of its name', event: 'saved', windowLabel: null, called: [[3, 3], [2, 2], [1, 1]] },
    { name: 'an event of another name reaches none', event: 'closed', windowLabel: null, called: [] },
  ];
  for (const { name, event, windowLabel, called } of CASES) {
    test(name, async () => {
      const page = await openPage();
      const seen = [];
      listening(page, seen);
      page.window[EVENT_ENTRY]('event', { event, windowLabel, payload: { at: 1 } });
      assert.deepEqual(seen, called);
    });
  }

  test('an unlisten removes that listener alone; a listen without its handler adds none', async () => {
    const page = await openPage();
    const seen = [];
    listening(page, seen);
    page.window[EVENT_ENTRY]('unlisten', { event: 'saved', id: 2 });
    page.window[EVENT_ENTRY]('listen', { event: 'saved', id: 4, windowLabel: null, handler: 12345 });
    page.window[EVENT_ENTRY]('event', { event: 'saved', windowLabel: null, payload: null });
    assert.deepEqual(seen, [[3, 3], [1, 1]]);
  });
});

describe('the document id', () => {
  test('differs from document to document, and the page cache\'s return declares it again', async () => {
    const first = await openPage();
    const second = await openPage();
    assert.notEqual(first.documents[0], second.documents[0]);
    const event = new first.window.Event('pageshow');
    Object.defineProperty(event, 'persisted', { value: true });
    first.window.dispatchEvent(event);
    assert.deepEqual(first.declared.map((declared) => declared.__document), [first.documents[0], first.documents[0]]);
  });
});
