// The virtual printer's live page: the model comes whole ("hello") and then as events;
// the switches are built from the printer's controls table (/api/controls).
"use strict";

const $ = (id) => document.getElementById(id);

function element(tag, className, text) {
  const e = document.createElement(tag);
  if (className) e.className = className;
  if (text !== undefined) e.textContent = text;
  return e;
}

// ---- The roll: pieces of paper, a new one after each cut.
const roll = { first: 0, count: 0, cuts: new Set(), piece: null };

function resetRoll(model) {
  $("roll").replaceChildren();
  roll.first = model.first;
  roll.count = 0;
  roll.cuts = new Set();
  roll.piece = null;
  addRoll(model);
}

function cutAt(lineNumber) {
  if (roll.piece && lineNumber === roll.first + roll.count) {
    roll.piece.classList.add("cut");
    roll.piece = null;
  }
}

function addRoll(event) {
  const view = $("roll-view");
  const atBottom = view.scrollTop + view.clientHeight >= view.scrollHeight - 30;
  if (event.first !== roll.first + roll.count && roll.count > 0) {
    // Lines were lost between two looks: start again from these.
    $("roll").replaceChildren();
    roll.first = event.first;
    roll.count = 0;
    roll.piece = null;
  }
  if (roll.count === 0) roll.first = event.first;
  for (const cut of event.cuts) roll.cuts.add(cut);
  for (const line of event.lines) {
    if (!roll.piece) {
      roll.piece = element("div", "piece");
      $("roll").append(roll.piece);
    }
    roll.piece.append(element("div", "roll-line", line));
    roll.count += 1;
    if (roll.cuts.has(roll.first + roll.count)) cutAt(roll.first + roll.count);
  }
  for (const cut of event.cuts) cutAt(cut);
  if (atBottom) view.scrollTop = view.scrollHeight;
}

// ---- The display.
let displaySeen = "";

function showDisplay(display) {
  const numeric = display.kind !== 3;
  $("display").classList.toggle("numeric", numeric);
  $("display-line-1").textContent = display.lines[0];
  $("display-line-2").textContent = display.lines[1];
  $("display-line-2").hidden = numeric;
  $("display-kind").textContent =
      { 1: "(kind 1: 9 positions)", 2: "(kind 2: 9 positions, indicators)", 3: "(kind 3: 2×20)" }[
          display.kind] || "";
  const seen = JSON.stringify(display);
  if (seen !== displaySeen) {
    displaySeen = seen;
    const picture = $("display-picture");
    picture.hidden = !numeric;
    if (numeric) picture.src = "/display.svg?" + Date.now();
  }
}

// ---- Status and facts.
function hex(value) {
  return "0x" + value.toString(16).toUpperCase().padStart(2, "0");
}

function showState(state) {
  const status = $("status");
  status.replaceChildren();
  for (const byte of state.status) {
    const row = element("div", "status-byte");
    row.dataset.byte = byte.byte;
    row.append(element("span", "byte-name", "byte " + byte.byte + " " + hex(byte.value)));
    for (const bit of byte.bits) {
      const label = bit.width > 1 ? bit.name + " " + bit.value : bit.name;
      const chip = element("span", "bit" + (bit.value ? " on" : ""), label);
      chip.title = "bit " + bit.bit + (bit.width > 1 ? "–" + (bit.bit + bit.width - 1) : "");
      row.append(chip);
    }
    if (byte.forced !== null) row.append(element("span", "forced", "forced"));
    status.append(row);
  }
  $("clock").textContent = state.clock;
  $("rates").textContent = state.rates.map((r) => (r === 255 ? "--" : r + "%")).join("  ");
  $("last-transaction").textContent = state.last_transaction;
  $("receipt-open").textContent = state.receipt_open ? "open" : "none open";
  $("drawers").textContent = state.drawers
      .map((d) => d.drawer + " " + (d.closed ? "closed" : "open")).join(", ");
  $("faults").textContent = state.switches.faults || "none";
  showDisplay(state.display);
  markSwitches(state.switches, state.drawers);
}

// ---- The journal, newest first, filtered.
const journalItems = new Map();

function journalVisible(li) {
  const text = $("journal-filter").value.toLowerCase();
  const kind = $("journal-kind").value;
  return (!kind || li.dataset.kind === kind) &&
         (!text || li.dataset.text.toLowerCase().includes(text));
}

function journalLine(item) {
  const li = element("li", item.kind);
  li.dataset.kind = item.kind;
  li.dataset.text = item.text;
  if (item.kind !== "control") li.append(element("span", "ms", item.ms + " ms"));
  li.append(document.createTextNode(item.text + (item.repeats > 1 ? " (x" + item.repeats + ")" : "")));
  li.hidden = !journalVisible(li);
  return li;
}

function addJournal(items) {
  const list = $("journal");
  for (const item of items) {
    const line = journalLine(item);
    const old = journalItems.get(item.id);
    if (old) {
      old.replaceWith(line);
    } else {
      list.prepend(line);
    }
    journalItems.set(item.id, line);
  }
  while (list.children.length > 500) {
    const last = list.lastElementChild;
    for (const [id, li] of journalItems) if (li === last) journalItems.delete(id);
    last.remove();
  }
}

function refilterJournal() {
  for (const li of $("journal").children) li.hidden = !journalVisible(li);
}

// ---- Switches, from the controls table.
let table = null;

async function sendControl(request) {
  const result = $("control-result");
  try {
    const response = await fetch("/api/control", {
      method: "POST",
      headers: { "Content-Type": "application/json" },
      body: JSON.stringify(request),
    });
    const answer = await response.json();
    result.className = response.ok ? "" : "error";
    result.textContent = response.ok ? "applied: " + answer.applied : answer.error;
  } catch (error) {
    result.className = "error";
    result.textContent = "the printer cannot be reached";
  }
}

function idOf(...parts) {
  return "control-" + parts.join("-").replace(/[^A-Za-z0-9-]/g, "_");
}

// An input for one parameter; its value() gives what the request carries (or null).
function paramInput(param, id) {
  if (param.kind === "word" || param.kind === "fault_target" || param.kind === "fault_point" ||
      param.kind === "fault_action") {
    const select = element("select");
    select.id = id;
    if (param.optional) select.append(new Option("", ""));
    for (const word of param.words) select.append(new Option(word, word));
    return { node: select, value: () => select.value || null };
  }
  const input = element("input");
  input.id = id;
  input.title = param.usage;
  input.placeholder = param.name;
  if (param.kind === "number" && param.words.length === 0) {
    input.type = "number";
    input.min = param.low;
    input.max = param.high;
  } else {
    input.type = "text";
  }
  return { node: input, value: () => parseValue(param, input.value.trim()) };
}

// A typed text as the request's value: a number (decimal or 0x hex), a word, a character.
function parseValue(param, text) {
  if (text === "") return null;
  if (param.kind === "date_time" || param.words.includes(text)) return text;
  if (/^(0x[0-9a-f]+|\d+)$/i.test(text)) return Number(text);
  if ((param.kind === "command" || param.kind === "byte")) {
    const quoted = /^'(.)'$/.exec(text);
    return quoted ? quoted[1] : text;
  }
  return text;
}

function applyButton(id, onClick) {
  const button = element("button", "", "apply");
  button.id = id;
  button.addEventListener("click", onClick);
  return button;
}

function controlRow(control) {
  const row = element("div", "control");
  row.dataset.control = control.name;
  row.append(element("span", "name", control.name));
  const params = control.params;
  if (params.length === 0) {
    const button = element("button", "", control.name);
    button.id = idOf(control.name);
    button.addEventListener("click", () => sendControl({ control: control.name, values: [] }));
    row.append(button);
  } else if (params.length === 1 && params[0].kind === "word" && !params[0].optional) {
    // A switch of a few words: a button for each, applied at once.
    for (const word of params[0].words) {
      const button = element("button", "", word);
      button.id = idOf(control.name, word);
      button.dataset.word = word;
      button.addEventListener("click", () => sendControl({ control: control.name, values: [word] }));
      row.append(button);
    }
  } else {
    const inputs = params.map((param, i) => {
      const made = paramInput(param, idOf(control.name, i));
      row.append(made.node);
      return made;
    });
    row.append(applyButton(idOf(control.name, "apply"), () => {
      sendControl({ control: control.name, values: inputs.map((input) => input.value()) });
    }));
  }
  row.append(element("span", "help", control.help));
  return row;
}

// The fault plan's row: target, point and action from their own tables.
function planRow(control) {
  const row = element("div", "control");
  row.dataset.control = control.name;
  row.append(element("span", "name", control.name));
  const choose = (words, id) => {
    const select = element("select");
    select.id = id;
    for (const word of words) {
      const option = new Option(word.name, word.name);
      option.title = word.help;
      select.append(option);
    }
    row.append(select);
    return select;
  };
  const target = choose(table.fault_targets, idOf("at", "target"));
  const command = element("input");
  command.id = idOf("at", "command");
  command.placeholder = "CMD ($ or 0x24)";
  command.size = 8;
  const occurrence = element("input");
  occurrence.id = idOf("at", "occurrence");
  occurrence.type = "number";
  occurrence.min = table.occurrence.low;
  occurrence.max = table.occurrence.high;
  occurrence.value = 1;
  occurrence.title = "the k-th matching command";
  row.append(command, occurrence);
  const point = choose(table.fault_points, idOf("at", "point"));
  const replyByte = element("input");
  replyByte.id = idOf("at", "reply_byte");
  replyByte.placeholder = "J";
  replyByte.size = 3;
  row.append(replyByte);
  const action = choose(table.fault_actions, idOf("at", "action"));
  const values = element("input");
  values.id = idOf("at", "values");
  values.placeholder = "values";
  values.size = 10;
  row.append(values);
  const paramsOf = (words, name) => words.find((w) => w.name === name).params;
  const refresh = () => {
    command.hidden = paramsOf(table.fault_targets, target.value).length === 0;
    replyByte.hidden = paramsOf(table.fault_points, point.value).length === 0;
    const actionParams = paramsOf(table.fault_actions, action.value);
    values.hidden = actionParams.length === 0;
    values.title = actionParams.map((p) => p.usage).join(" ");
  };
  for (const select of [target, point, action]) select.addEventListener("change", refresh);
  refresh();
  row.append(applyButton(idOf("at", "apply"), () => {
    const plan = { target: target.value, point: point.value, action: action.value,
                   occurrence: Number(occurrence.value || 1) };
    if (!command.hidden) plan.command = parseValue({ kind: "command", words: [] }, command.value.trim());
    if (!replyByte.hidden) plan.reply_byte = Number(replyByte.value);
    const byteLike = { kind: "byte", words: [] };
    plan.values = values.hidden ? [] : values.value.trim().split(/\s+/).filter((v) => v)
                                              .map((v) => parseValue(byteLike, v));
    sendControl({ control: "at", plan });
  }));
  row.append(element("span", "help", control.help));
  return row;
}

function buildSwitches(controls) {
  table = controls;
  const box = $("controls");
  box.replaceChildren();
  for (const control of table.controls) {
    box.append(control.name === "at" ? planRow(control) : controlRow(control));
  }
}

// The buttons of a switch show the state it is in.
function markSwitches(switches, drawers) {
  const mark = (name, word) => {
    for (const button of document.querySelectorAll('[data-control="' + name + '"] button[data-word]')) {
      button.classList.toggle("active", button.dataset.word === word);
    }
  };
  mark("paper", switches.paper);
  mark("silent", switches.silent ? "on" : "off");
  mark("cts", switches.cts);
}

// ---- The connection: events, and a fresh start when the printer comes back.
let source = null;

function connect() {
  if (source) source.close();
  source = new EventSource("/api/events");
  source.addEventListener("hello", (e) => {
    const model = JSON.parse(e.data);
    $("connection").className = "connection up";
    $("connection").textContent = "live";
    document.body.dataset.instance = model.instance;
    journalItems.clear();
    $("journal").replaceChildren();
    addJournal(model.journal);
    resetRoll(model.roll);
    if (model.state.status) showState(model.state);
    if (!table) loadControls();
  });
  source.addEventListener("state", (e) => showState(JSON.parse(e.data)));
  source.addEventListener("roll", (e) => addRoll(JSON.parse(e.data)));
  source.addEventListener("journal", (e) => addJournal(JSON.parse(e.data)));
  source.addEventListener("error", () => {
    $("connection").className = "connection down";
    $("connection").textContent = "printer not reachable; trying again";
    // The browser tries again by itself unless it gave up; then so do we, a little later.
    if (source.readyState === EventSource.CLOSED) setTimeout(connect, 1000);
  });
}

async function loadControls() {
  try {
    const response = await fetch("/api/controls");
    buildSwitches(await response.json());
  } catch (error) {
    table = null;
  }
}

$("journal-filter").addEventListener("input", refilterJournal);
$("journal-kind").addEventListener("change", refilterJournal);
connect();
