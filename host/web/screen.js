// The till's screen: draws the workbook the host holds and sends it what the
// user does, in the order it was done. Only the rows in view are drawn; the
// host sends the cells of the view that changed.
'use strict';

const ROW_HEIGHT = 22;
const HEAD_HEIGHT = 22;
const ROWHEAD_WIDTH = 52;
const DEFAULT_WIDTH = 84;
const MAX_WIDTH = 360;
const SPARE_ROWS = 20;         // drawn and fetched beyond the view, for smooth scrolling
const BUSY_DELAY_MS = 300;     // work shorter than this shows no busy sign
const BUSY_TEXT = '处理中…';

// Button sets of a message box (style value & 15) and the values they answer.
const BUTTON_SETS = {
  0: [['确定', 1, 'Enter']],
  1: [['确定', 1], ['取消', 2, 'Escape']],
  2: [['中止(A)', 3, 'a'], ['重试(R)', 4, 'r'], ['忽略(I)', 5, 'i']],
  3: [['是(Y)', 6, 'y'], ['否(N)', 7, 'n'], ['取消', 2, 'Escape']],
  4: [['是(Y)', 6, 'y'], ['否(N)', 7, 'n']],
  5: [['重试(R)', 4, 'r'], ['取消', 2, 'Escape']],
  6: [['取消', 2, 'Escape'], ['重试(T)', 10, 't'], ['继续(C)', 11, 'c']],
};

const state = {
  caption: '', sheets: [], sheet: null, rows: 65536, columns: 12, protected: false,
  cells: new Map(),           // "r,c" -> [r, c, text, fill, borders, align, locked] of the shown sheet
  widths: [],                 // per column, in pixels
  controls: [],
  cur: { r: 1, c: 1 }, anchor: { r: 1, c: 1 },
  editing: null,              // { r, c, keepCaret }
  pending: 0, seq: 0, outbox: [], ws: null,
  whenDone: new Map(),        // seq -> what to do with the host's "done" for it
  view: { top: 0, bottom: -1 }, dialogs: [],
};
const byId = (id) => document.getElementById(id);
const scroller = byId('scroller');
const rowsLayer = byId('rows');
const editor = byId('editor');

// ---- addresses
function letters(c) {
  let s = '';
  for (; c > 0; c = Math.floor((c - 1) / 26)) s = String.fromCharCode(65 + (c - 1) % 26) + s;
  return s;
}
const address = (r, c) => letters(c) + r;
const key = (r, c) => r + ',' + c;

// ---- the connection: messages queue while it is down and go in order
function send(message) {
  message.seq = ++state.seq;
  if (message.t !== 'view' && message.t !== 'answer') {
    state.pending++;
    setTimeout(showBusy, BUSY_DELAY_MS);
  }
  const text = JSON.stringify(message);
  if (state.ws && state.ws.readyState === WebSocket.OPEN) state.ws.send(text);
  else state.outbox.push(text);
  return message.seq;
}

function connect() {
  const ws = new WebSocket(`ws://${location.host}/ws`);
  state.ws = ws;
  ws.onopen = () => {
    byId('offline')?.remove();
    state.view = { top: 0, bottom: -1 };
    if (state.sheet) requestView(true);
    for (const text of state.outbox.splice(0)) ws.send(text);
  };
  ws.onmessage = (event) => receive(JSON.parse(event.data));
  ws.onclose = () => {
    if (!byId('offline')) {
      const note = document.createElement('div');
      note.id = 'offline';
      note.textContent = '与收银机的连接已断开，正在重连…';
      document.body.append(note);
    }
    setTimeout(connect, 1000);
  };
}

function receive(m) {
  if (m.t === 'update') return update(m);
  if (m.t === 'done') {
    state.pending = Math.max(0, state.pending - 1);
    const then = state.whenDone.get(m.seq);
    state.whenDone.delete(m.seq);
    if (then) then(m);
    return showBusy();
  }
  if (m.t === 'dialog') return openDialog(m);
  if (m.t === 'printed') return showPrinted(m.href);
  if (m.t === 'progress') return showProgress(m.done, m.total);
  if (m.t === 'dialogEnd') return closeDialog(m.id);
}

// The last printed pages (a PDF the host made), one click or key away.
function showPrinted(href) {
  const link = byId('printed');
  link.href = href;
  link.dataset.print = href;
  link.hidden = false;
}

function showBusy() {
  byId('busy').hidden = state.pending === 0 || state.dialogs.length > 0;
  if (state.pending === 0) {
    byId('busy-text').textContent = BUSY_TEXT;
    byId('busy-bar').hidden = true;
  }
}

// Long work whose size is known: how far it has come.
function showProgress(done, total) {
  const bar = byId('busy-bar');
  bar.max = total;
  bar.value = done;
  bar.hidden = false;
  byId('busy-text').textContent = `${BUSY_TEXT} ${Math.floor((100 * done) / total)}%（${done}/${total}行）`;
  showBusy();
}

// ---- the model
function update(m) {
  if (m.book) {
    state.caption = m.book.caption;
    document.title = m.book.caption || 'till';
    state.rows = m.book.rows;
    const changedSheets = JSON.stringify(m.book.sheets) !== JSON.stringify(state.sheets);
    state.sheets = m.book.sheets;
    if (!state.sheet || !state.sheets.includes(state.sheet)) {
      if (state.sheets.length) return showSheet(state.sheets[0]);
    }
    if (changedSheets) drawTabs();
  }
  if (m.sheet !== state.sheet) return;
  state.protected = m.protected;
  if (m.columns !== state.columns) {
    state.columns = m.columns;
    layOut();
  }
  if (m.controls) {
    state.controls = m.controls;
    drawControls();
  }
  let wider = false;
  for (const cell of m.cells || []) {
    const k = key(cell[0], cell[1]);
    if (cell.length > 2) state.cells.set(k, cell);
    else state.cells.delete(k);
  }
  // A cell filled may stop the text on its left from spilling over it.
  for (const [r, c] of m.cells || [])
    for (const at of [c, c - 1]) if (at >= 1 && fitWidth(r, at)) wider = true;
  if (wider) layOut();
  else draw();
}

// A left-aligned text with nothing to its right is shown whole over the
// empty cells there, as a spreadsheet shows a heading or a note.
function spills(r, c) {
  const cell = state.cells.get(key(r, c));
  if (!cell || cell[5] !== 'l' || !cell[2]) return false;
  const next = state.cells.get(key(r, c + 1));
  return !next || next[2] === '';
}

// Widens a column to show a text whole (wide characters count double),
// unless the text may spill over its empty neighbours.
function fitWidth(r, c) {
  const text = state.cells.get(key(r, c))?.[2];
  if (!text || spills(r, c)) return false;
  let units = 0;
  for (const ch of text) units += ch.codePointAt(0) > 0x2e7f ? 2 : 1;
  const want = Math.min(MAX_WIDTH, units * 7.5 + 12);
  if (want <= (state.widths[c] || DEFAULT_WIDTH)) return false;
  state.widths[c] = Math.ceil(want);
  return true;
}

const width = (c) => state.widths[c] || DEFAULT_WIDTH;
function left(c) {
  let x = ROWHEAD_WIDTH;
  for (let i = 1; i < c; i++) x += width(i);
  return x;
}

function showSheet(name) {
  commitEdit();
  state.sheet = name;
  state.cells = new Map();
  state.widths = [];
  state.controls = [];
  state.cur = { r: 1, c: 1 };
  state.anchor = { r: 1, c: 1 };
  state.view = { top: 0, bottom: -1 };
  forgetDrawnRows();
  scroller.scrollTop = 0;
  scroller.scrollLeft = 0;
  drawTabs();
  drawControls();
  layOut();
  requestView(true);
  if (!state.dialogs.length) scroller.focus();  // a box open meanwhile keeps the keyboard
}

function requestView(force) {
  const first = Math.max(1, Math.floor(scroller.scrollTop / ROW_HEIGHT) + 1 - SPARE_ROWS);
  const last = Math.min(state.rows, first + Math.ceil(scroller.clientHeight / ROW_HEIGHT) + 2 * SPARE_ROWS);
  if (!force && first >= state.view.top && last <= state.view.bottom) return;
  state.view = { top: first, bottom: last };
  send({ t: 'view', sheet: state.sheet, top: first, bottom: last });
}

// ---- drawing
function layOut() {
  const total = left(state.columns + 1);
  byId('sizer').style.width = total + 'px';
  byId('sizer').style.height = HEAD_HEIGHT + state.rows * ROW_HEIGHT + 'px';
  const head = byId('colhead');
  head.replaceChildren();
  const corner = document.createElement('div');
  corner.className = 'corner';
  head.append(corner);
  for (let c = 1; c <= state.columns; c++) {
    const d = document.createElement('div');
    d.textContent = letters(c);
    d.style.width = width(c) + 'px';
    d.dataset.col = letters(c);
    head.append(d);
  }
  draw();
}

// Rows drawn, by row number: each keeps its cells' elements and what they
// show, so a draw touches only what changed (a cashier's Enter changes a
// few cells, and rebuilding the whole view would cost more than the work).
const drawnRows = new Map();  // r -> { row, head, cells: [div], shown: [text] }

function forgetDrawnRows() {
  drawnRows.clear();
  rowsLayer.replaceChildren();
}

function makeRow(r) {
  const row = document.createElement('div');
  row.className = 'row';
  row.style.top = HEAD_HEIGHT + (r - 1) * ROW_HEIGHT + 'px';
  const head = document.createElement('div');
  head.textContent = r;
  row.append(head);
  const cells = [null];
  for (let c = 1; c <= state.columns; c++) {
    const d = document.createElement('div');
    d.dataset.cell = address(r, c);
    row.append(d);
    cells.push(d);
  }
  rowsLayer.append(row);
  return { row, head, cells, shown: [], headShown: '', columns: state.columns };
}

function cellLook(r, c, sel) {
  const cell = state.cells.get(key(r, c));
  let cls = 'c';
  if (cell) {
    if (cell[5] === 'r') cls += ' r';
    else if (cell[5] === 'c') cls += ' m';
    const b = cell[4];
    if (b & 1) cls += ' bl';
    if (b & 2) cls += ' bt';
    if (b & 4) cls += ' bb';
    if (b & 8) cls += ' br';
  }
  if (spills(r, c)) cls += ' o';
  const cur = r === state.cur.r && c === state.cur.c;
  if (!cur && r >= sel.top && r <= sel.bottom && c >= sel.left && c <= sel.right) cls += ' sel';
  if (cur) cls += ' cur';
  return { cls, text: cell ? cell[2] : '', fill: (cell && cell[3]) || '' };
}

function draw() {
  const first = Math.max(1, Math.floor(scroller.scrollTop / ROW_HEIGHT) + 1 - 2);
  const last = Math.min(state.rows, first + Math.ceil(scroller.clientHeight / ROW_HEIGHT) + 4);
  const sel = selection();
  for (const [r, drawn] of drawnRows)
    if (r < first || r > last || drawn.columns !== state.columns) {
      drawn.row.remove();
      drawnRows.delete(r);
    }
  for (let r = first; r <= last; r++) {
    let drawn = drawnRows.get(r);
    if (!drawn) drawnRows.set(r, drawn = makeRow(r));
    const headClass = 'rowhead' + (r >= sel.top && r <= sel.bottom ? ' on' : '');
    if (drawn.headShown !== headClass) drawn.head.className = drawn.headShown = headClass;
    for (let c = 1; c <= state.columns; c++) {
      const look = cellLook(r, c, sel);
      const w = width(c);
      const shown = look.cls + '\u0001' + look.text + '\u0001' + look.fill + '\u0001' + w;
      if (drawn.shown[c] === shown) continue;
      const d = drawn.cells[c];
      d.className = look.cls;
      d.textContent = look.text;
      d.style.backgroundColor = look.fill;
      d.style.width = w + 'px';
      drawn.shown[c] = shown;
    }
  }
  for (const h of byId('colhead').children)
    if (h.dataset.col) h.classList.toggle('on', false);
  for (let c = sel.left; c <= sel.right; c++) byId('colhead').children[c]?.classList.add('on');
  byId('name-box').textContent = address(state.cur.r, state.cur.c);
  byId('content').textContent = state.cells.get(key(state.cur.r, state.cur.c))?.[2] ?? '';
  placeEditor();
}

function drawTabs() {
  const tabs = byId('tabs');
  tabs.replaceChildren(...state.sheets.map((name) => {
    const b = document.createElement('button');
    b.type = 'button';
    b.setAttribute('role', 'tab');
    b.dataset.sheet = name;
    b.textContent = name;
    b.tabIndex = -1;
    b.setAttribute('aria-selected', String(name === state.sheet));
    b.onclick = () => showSheet(name);
    return b;
  }));
}

function drawControls() {
  const bar = byId('controls');
  bar.replaceChildren(...state.controls.map((c, i) => {
    if (c.kind === 'button') {
      const b = document.createElement('button');
      b.type = 'button';
      b.textContent = c.caption;
      b.disabled = !c.enabled;
      b.dataset.control = c.name;
      if (i < 9) b.title = `Alt+${i + 1}`;
      b.onclick = () => send({ t: 'click', sheet: state.sheet, name: c.name });
      return b;
    }
    const label = document.createElement('label');
    const box = document.createElement('input');
    box.type = c.kind === 'check' ? 'checkbox' : 'radio';
    box.checked = c.value;
    box.disabled = !c.enabled;
    box.dataset.control = c.name;
    box.onchange = () => send({ t: 'click', sheet: state.sheet, name: c.name, v: box.checked ? '1' : '0' });
    label.className = c.enabled ? '' : 'disabled';
    label.append(box, c.caption);
    if (i < 9) label.title = `Alt+${i + 1}`;
    return label;
  }));
}

// ---- selection and moving
function selection() {
  const { cur, anchor } = state;
  return {
    top: Math.min(cur.r, anchor.r), bottom: Math.max(cur.r, anchor.r),
    left: Math.min(cur.c, anchor.c), right: Math.max(cur.c, anchor.c),
  };
}

function moveTo(r, c, extend) {
  state.cur = { r: Math.min(Math.max(1, r), state.rows), c: Math.min(Math.max(1, c), state.columns) };
  if (!extend) state.anchor = { ...state.cur };
  scrollIntoView(state.cur.r, state.cur.c);
  draw();
}

function scrollIntoView(r, c) {
  const y = HEAD_HEIGHT + (r - 1) * ROW_HEIGHT;
  if (y - HEAD_HEIGHT < scroller.scrollTop) scroller.scrollTop = y - HEAD_HEIGHT;
  else if (y + ROW_HEIGHT > scroller.scrollTop + scroller.clientHeight)
    scroller.scrollTop = y + ROW_HEIGHT - scroller.clientHeight;
  const x = left(c);
  if (x - ROWHEAD_WIDTH < scroller.scrollLeft) scroller.scrollLeft = x - ROWHEAD_WIDTH;
  else if (x + width(c) > scroller.scrollLeft + scroller.clientWidth)
    scroller.scrollLeft = x + width(c) - scroller.clientWidth;
  requestView(false);
}

// ---- editing
function startEdit(initial, keepCaret) {
  state.editing = { r: state.cur.r, c: state.cur.c, keepCaret };
  editor.hidden = false;
  editor.value = initial;
  placeEditor();
  editor.focus();
  editor.setSelectionRange(editor.value.length, editor.value.length);
}

function placeEditor() {
  if (!state.editing) return;
  const { r, c } = state.editing;
  editor.style.top = HEAD_HEIGHT + (r - 1) * ROW_HEIGHT + 'px';
  editor.style.left = left(c) + 'px';
  editor.style.width = Math.max(width(c), 120) + 'px';
}

function commitEdit() {
  if (!state.editing) return false;
  const { r, c } = state.editing;
  const text = editor.value;
  state.editing = null;
  editor.hidden = true;
  const cell = state.cells.get(key(r, c));
  // Shown at once; the host's answer replaces it with the cell's text.
  state.cells.set(key(r, c), cell ? [r, c, text, ...cell.slice(3)] : [r, c, text, '', 0, 'l', 1]);
  send({ t: 'edit', sheet: state.sheet, r, c, text });
  scroller.focus();
  return true;
}

function cancelEdit() {
  state.editing = null;
  editor.hidden = true;
  scroller.focus();
  draw();
}

function clearSelection() {
  const s = selection();
  for (let r = s.top; r <= s.bottom; r++)
    for (let c = s.left; c <= s.right; c++) {
      const cell = state.cells.get(key(r, c));
      if (cell) state.cells.set(key(r, c), [r, c, '', ...cell.slice(3)]);
    }
  send({ t: 'clear', sheet: state.sheet, r: s.top, c: s.left, r2: s.bottom, c2: s.right });
  draw();
}

function selectionText() {
  const s = selection();
  const lines = [];
  for (let r = s.top; r <= s.bottom; r++) {
    const row = [];
    for (let c = s.left; c <= s.right; c++) row.push(state.cells.get(key(r, c))?.[2] ?? '');
    lines.push(row.join('\t'));
  }
  return lines.join('\n');
}

function paste(text) {
  const body = text.replace(/\r\n/g, '\n').replace(/\n$/, '');
  if (!body) return;
  send({ t: 'paste', sheet: state.sheet, r: state.cur.r, c: state.cur.c, text: body });
}

// Keys of the grid: the cursor moves at once and edits go out in order, so
// a scanner's code and Enter land in the right cells while the host works.
function onGridKey(e) {
  if (state.dialogs.length) return;
  const { r, c } = state.cur;
  const ctrl = e.ctrlKey || e.metaKey;
  const moves = { ArrowUp: [-1, 0], ArrowDown: [1, 0], ArrowLeft: [0, -1], ArrowRight: [0, 1] };
  if (state.editing) {
    if (e.key === 'Enter' || e.key === 'Tab') {
      e.preventDefault();
      commitEdit();
      if (e.key === 'Enter') moveTo(r + (e.shiftKey ? -1 : 1), state.cur.c);
      else moveTo(state.cur.r, c + (e.shiftKey ? -1 : 1));
    } else if (e.key === 'Escape') {
      e.preventDefault();
      cancelEdit();
    } else if (moves[e.key] && !state.editing.keepCaret) {
      e.preventDefault();
      commitEdit();
      moveTo(r + moves[e.key][0], c + moves[e.key][1]);
    }
    return;
  }
  if (moves[e.key]) {
    e.preventDefault();
    const [dr, dc] = moves[e.key];
    return moveTo(r + dr * (ctrl ? 1000 : 1), c + dc * (ctrl ? 1000 : 1), e.shiftKey);
  }
  if (ctrl && (e.key === 'PageDown' || e.key === 'PageUp')) return switchSheet(e, e.key === 'PageDown' ? 1 : -1);
  if (e.key === 'PageDown' || e.key === 'PageUp') {
    e.preventDefault();
    const page = Math.max(1, Math.floor(scroller.clientHeight / ROW_HEIGHT) - 1);
    return moveTo(r + (e.key === 'PageDown' ? page : -page), c, e.shiftKey);
  }
  if (e.key === 'Home') {
    e.preventDefault();
    return ctrl ? moveTo(1, 1) : moveTo(r, 1);
  }
  if (e.key === 'Enter' && ctrl) {
    e.preventDefault();
    return doubleClick(false);
  }
  if (e.key === 'Enter') {
    e.preventDefault();
    return moveTo(r + (e.shiftKey ? -1 : 1), c);
  }
  if (e.key === 'Tab') {
    e.preventDefault();
    return moveTo(r, c + (e.shiftKey ? -1 : 1));
  }
  if (e.key === 'F2') {
    e.preventDefault();
    return startEdit(state.cells.get(key(r, c))?.[2] ?? '', true);
  }
  if (e.key === 'Delete' || e.key === 'Backspace') {
    e.preventDefault();
    if (e.key === 'Backspace') return startEdit('', false);
    return clearSelection();
  }
  if (ctrl && (e.key === 's' || e.key === 'S')) {
    e.preventDefault();
    return send({ t: 'save' });
  }
  if (!ctrl && !e.altKey && (e.key.length === 1 || e.key === 'Process' || e.isComposing)) {
    // Typing replaces the cell; an input method composes into the editor itself.
    if (e.key.length === 1) e.preventDefault();
    startEdit(e.key.length === 1 ? e.key : '', false);
  }
}

// A double-click (or Ctrl+Enter) on the cursor's cell goes to the sheet's
// macro first: on a query page it marks a criterion. When the macro does not
// use it, a double-click edits the cell.
function doubleClick(editUnused) {
  const { r, c } = state.cur;
  const seq = send({ t: 'dblclick', sheet: state.sheet, r, c });
  state.whenDone.set(seq, (m) => {
    const stillThere = state.cur.r === r && state.cur.c === c && !state.editing && !state.dialogs.length;
    if (editUnused && m.used === false && stillThere) startEdit(state.cells.get(key(r, c))?.[2] ?? '', true);
  });
}

function switchSheet(e, step) {
  e.preventDefault();
  const i = state.sheets.indexOf(state.sheet);
  const next = state.sheets[(i + step + state.sheets.length) % state.sheets.length];
  if (next) showSheet(next);
}

// Keys that work everywhere: Alt+1..9 press the sheet's controls, F6 moves
// between the sheet and its controls, sheet switching by keys.
function onAnyKey(e) {
  if (state.dialogs.length) return onDialogKey(e);
  if (e.altKey && /^[1-9]$/.test(e.key)) {
    e.preventDefault();
    const target = byId('controls').children[Number(e.key) - 1];
    const control = target?.tagName === 'LABEL' ? target.querySelector('input') : target;
    if (control && !control.disabled) control.click();
    return;
  }
  if (e.altKey && (e.key === 'PageDown' || e.key === 'PageUp')) return switchSheet(e, e.key === 'PageDown' ? 1 : -1);
  if (e.key === 'F6') {
    e.preventDefault();
    const inGrid = scroller.contains(document.activeElement);
    if (inGrid) byId('controls').querySelector('button:not(:disabled), input:not(:disabled)')?.focus();
    else scroller.focus();
    return;
  }
  if (e.key === 'Escape' && byId('bar').contains(document.activeElement)) scroller.focus();
}

// ---- message boxes and input boxes
function openDialog(m) {
  if (state.dialogs.some((d) => d.id === m.id)) return;
  if (state.editing) commitEdit();
  const overlay = document.createElement('div');
  overlay.className = 'overlay';
  const box = document.createElement('div');
  box.setAttribute('role', 'dialog');
  box.setAttribute('aria-modal', 'true');
  box.id = 'dialog-' + m.id;
  const title = document.createElement('div');
  title.className = 'title';
  title.id = box.id + '-title';
  title.textContent = m.title || state.caption;
  box.setAttribute('aria-labelledby', title.id);
  const text = document.createElement('div');
  text.className = 'text';
  text.textContent = m.text;
  const buttons = document.createElement('div');
  buttons.className = 'buttons';
  box.append(title, text);
  const entry = { id: m.id, overlay, keys: new Map(), input: null, cancel: null };
  let defaultButton;
  if (m.kind === 'input') {
    const input = document.createElement('input');
    input.type = m.masked ? 'password' : 'text';
    input.autocomplete = 'off';
    input.setAttribute('aria-label', m.text);
    box.append(input);
    entry.input = input;
    const ok = dialogButton('确定', () => answer(entry, { v: input.value }));
    const cancel = dialogButton('取消', () => answer(entry, { cancel: '1' }));
    entry.cancel = cancel;
    buttons.append(ok, cancel);
    input.addEventListener('keydown', (e) => {
      if (e.key === 'Enter') {
        e.preventDefault();
        ok.click();
      }
    });
  } else {
    const set = BUTTON_SETS[m.buttons & 15] || BUTTON_SETS[0];
    const defaultIndex = Math.min(set.length - 1, (m.buttons >> 8) & 15);
    set.forEach(([label, value, accel], i) => {
      const b = dialogButton(label, () => answer(entry, { v: String(value) }));
      if (accel) entry.keys.set(accel.toLowerCase(), b);
      if (accel === 'Escape') entry.cancel = b;
      if (i === defaultIndex) defaultButton = b;
      buttons.append(b);
    });
  }
  box.append(buttons);
  overlay.append(box);
  byId('dialogs').append(overlay);
  state.dialogs.push(entry);
  showBusy();
  (entry.input || defaultButton).focus();
}

function dialogButton(label, onPress) {
  const b = document.createElement('button');
  b.type = 'button';
  b.textContent = label;
  b.onclick = onPress;
  return b;
}

function answer(entry, reply) {
  send({ t: 'answer', id: entry.id, ...reply });
  closeDialog(entry.id);
}

function closeDialog(id) {
  const i = state.dialogs.findIndex((d) => d.id === id);
  if (i < 0) return;
  state.dialogs[i].overlay.remove();
  state.dialogs.splice(i, 1);
  if (!state.dialogs.length) scroller.focus();
  else state.dialogs[state.dialogs.length - 1].overlay.querySelector('button')?.focus();
}

// A box keeps the keyboard: Tab and arrows move between its buttons, Enter
// or Space press the focused one, a button's letter presses it, Escape
// presses Cancel where there is one.
function onDialogKey(e) {
  const entry = state.dialogs[state.dialogs.length - 1];
  const buttons = [...entry.overlay.querySelectorAll('button')];
  const focusables = entry.input ? [entry.input, ...buttons] : buttons;
  const at = focusables.indexOf(document.activeElement);
  if (e.key === 'Tab' || (!entry.input && (e.key === 'ArrowRight' || e.key === 'ArrowLeft'))) {
    e.preventDefault();
    const step = e.shiftKey || e.key === 'ArrowLeft' ? -1 : 1;
    focusables[(at + step + focusables.length) % focusables.length].focus();
    return;
  }
  if (e.key === 'Escape') {
    e.preventDefault();
    entry.cancel?.click();
    return;
  }
  if (entry.input && document.activeElement === entry.input) return;
  if (e.key === 'Enter' || e.key === ' ') {
    e.preventDefault();
    (at >= 0 ? focusables[at] : buttons[0]).click();
    return;
  }
  const b = entry.keys.get(e.key.toLowerCase());
  if (b) {
    e.preventDefault();
    b.click();
    return;
  }
  if (at < 0 && entry.input) {
    entry.input.focus();  // the key goes on into the box's field: nothing typed is lost
    return;
  }
  if (at < 0) buttons[0].focus();
  e.preventDefault();
}

// ---- wiring
document.addEventListener('keydown', onAnyKey, true);
scroller.addEventListener('keydown', onGridKey);
scroller.addEventListener('scroll', () => {
  requestAnimationFrame(draw);
  requestView(false);
});
window.addEventListener('resize', () => {
  draw();
  requestView(false);
});
rowsLayer.addEventListener('mousedown', (e) => {
  const cell = e.target.closest('[data-cell]');
  if (!cell) return;
  e.preventDefault();
  commitEdit();
  const m = /^([A-Z]+)(\d+)$/.exec(cell.dataset.cell);
  let c = 0;
  for (const ch of m[1]) c = c * 26 + ch.charCodeAt(0) - 64;
  moveTo(Number(m[2]), c, e.shiftKey);
  scroller.focus();
  // The second press of a double-click: counted here, as drawing replaces
  // the cells under the mouse and a dblclick event would not reach them.
  if (e.detail === 2 && !e.shiftKey) doubleClick(true);
});
document.addEventListener('copy', (e) => {
  if (state.editing || state.dialogs.length) return;
  e.preventDefault();
  e.clipboardData.setData('text/plain', selectionText());
});
document.addEventListener('paste', (e) => {
  if (state.editing || state.dialogs.length) return;
  e.preventDefault();
  paste(e.clipboardData.getData('text/plain'));
});
editor.addEventListener('blur', () => {
  if (state.editing && !state.dialogs.length && document.activeElement !== editor) commitEdit();
});

layOut();
connect();
