// The page's one script: the loader of beamvib.wasm, the page itself and,
// when it runs as a Web Worker, the many-beams worker. It only moves numbers
// and bytes between the form, the module and the picture; every number it
// shows is converted, computed and edited by the module, the code of the
// executables, and so are the words of a failed analysis.
'use strict';

(function () {
  const inWorker = typeof document === 'undefined';
  const scriptUrl = inWorker ? self.location.href : document.currentScript.src;
  const wasmUrl = new URL('beamvib.wasm', scriptUrl).href;

  // ---- The module ---------------------------------------------------------

  // The module needs nothing from outside; should a build ever import a
  // system call of WASI, it gets "not supported" (52) instead of a link error.
  const noSystem = new Proxy({}, {
    get: (target, name) => name === 'proc_exit'
      ? (code) => { throw new Error(`beamvib.wasm ended with status ${code}`); }
      : () => 52,
  });

  async function loadModule() {
    const response = await fetch(wasmUrl);
    if (!response.ok) throw new Error(`${wasmUrl}: ${response.status} ${response.statusText}`);
    // ---- design panel hook: NLopt's algorithms that the page leaves out
    // (web/nlopt_left_out.txt) throw instead of computing.
    const notBuilt = new Proxy({}, {
      get: (target, name) => () => { throw new Error(`NLopt's ${String(name)} is not built into the page`); },
    });
    const imports = { wasi_snapshot_preview1: noSystem, env: notBuilt };
    // ---- end of the design panel hook
    const type = response.headers.get('Content-Type') || '';
    const { instance } = WebAssembly.instantiateStreaming && type.startsWith('application/wasm')
      ? await WebAssembly.instantiateStreaming(response, imports)
      : await WebAssembly.instantiate(await response.arrayBuffer(), imports);
    instance.exports._initialize();
    const module = new Beamvib(instance.exports);
    module.learnCodes();
    return module;
  }

  const utf8 = new TextEncoder();
  const text = new TextDecoder();

  // What every export returns for a length or an index it refuses.
  const refused = -1;

  // The module's codes, asked for by name once it is loaded (bv_code): the
  // texts of bv_text, what bv_convert_field returns, and what
  // bv_table_header_problem returns.
  const codeNames = {
    Text: ['result-file', 'picture', 'console', 'full-values', 'shown-values', 'read-problem', 'status-word',
           'status-sentence', 'fault', 'slenderness', 'mass', 'materials', 'material', 'bars', 'bars-words',
           'header-column', 'undrawn', 'inputs', 'bending-model', 'static', 'theories', 'load'],
    Field: ['number', 'too-large', 'too-small', 'not-a-number'],
    Header: ['read', 'lacks-column', 'repeats-column'],
  };
  const Text = {};
  const Field = {};
  const Header = {};
  // What convert returns for a text longer than the module's input takes.
  const tooLong = 'too-long';

  // The module's functions over its memory.
  class Beamvib {
    constructor(exports) { this.x = exports; }

    // Fills Text, Field and Header from the module: 'status-word' is
    // Text.statusWord.
    learnCodes() {
      const camel = (name) => name.replace(/-(.)/g, (dash, letter) => letter.toUpperCase());
      const groups = { Text, Field, Header };
      for (const [group, names] of Object.entries(codeNames)) {
        for (const name of names) {
          const code = this.x.bv_code(this.putShort(utf8.encode(`${group.toLowerCase()}.${name}`)));
          if (code === refused) throw new Error(`the module has no code ${group.toLowerCase()}.${name}`);
          groups[group][camel(name)] = code;
        }
      }
    }

    bytesAt(pointer, length) { return new Uint8Array(this.x.memory.buffer, pointer, length); }

    // Copies `bytes` into the module's input buffer; their length, which the
    // next export that reads them checks, or `refused` when they are more
    // than the buffer takes (nothing is written then).
    put(bytes) {
      const pointer = this.x.bv_input(bytes.length);
      if (pointer === 0) return refused;
      this.bytesAt(pointer, bytes.length).set(bytes);
      return bytes.length;
    }

    // As put, for what always fits (names, the pieces of a table).
    putShort(bytes) {
      const length = this.put(bytes);
      if (length === refused) throw new Error(`an input of ${bytes.length} bytes is more than the module takes`);
      return length;
    }

    // Converts the text of value `index` (the input of that index of
    // inputs()) as beamvib converts a typed value; one of Field, or tooLong
    // for a text longer than the module reads (the value is left as it was).
    convert(index, fieldText) {
      const length = this.put(utf8.encode(fieldText));
      if (length === refused) return tooLong;
      const kind = this.x.bv_convert_field(length, index);
      if (kind === refused) throw new Error(`the module refused value ${index}`);
      return kind;
    }

    // The most bytes a text written to the module may have.
    inputLimit() { return this.x.bv_input_limit(); }

    // The values as the last conversions left them. (The module is asked
    // first: its first call may grow its memory, which detaches the buffer
    // taken before it.)
    values() {
      const pointer = this.x.bv_values();
      const count = this.x.bv_value_count();
      return new Float64Array(this.x.memory.buffer, pointer, count);
    }

    useMaterial(index) {
      if (this.x.bv_use_material(index) !== 0) throw new Error(`the module has no material ${index}`);
    }

    // The theory of its word (theories()), by the code the module names it with.
    useTheory(word) {
      const code = this.x.bv_code(this.putShort(utf8.encode(`theory.${word}`)));
      if (code === refused || this.x.bv_set_theory(code) !== 0) throw new Error(`the module has no theory ${word}`);
    }

    // The beam theories, the default first: { word, description }.
    theories() {
      return this.lines(Text.theories).map((line) => {
        const [word, description] = line.split('\t');
        return { word, description };
      });
    }

    analyse() { this.x.bv_analyse(); return this.text(Text.statusWord); }
    wideModes() { return this.x.bv_wide_modes(); }
    segmentSensitivity(mode) { return this.x.bv_segment_sensitivity(mode) !== 0; }
    bytes(which) { return this.bytesAt(this.x.bv_text(which), this.x.bv_text_length(which)).slice(); }
    text(which) { return text.decode(this.bytes(which)); }
    lines(which) { return this.text(which).split('\n').slice(0, -1); }

    // The named materials, steel first: { name, description, values } as
    // texts, the values those of the inputs the material gives (E, rho, nu)
    // in their order.
    materials() {
      return this.lines(Text.materials).map((line) => {
        const [name, description, ...values] = line.split('\t');
        return { name, description, values };
      });
    }

    // The table of a beam's inputs, in the order of values(): each one's
    // field (the id of its element), symbol, words, unit and unit in words,
    // group ('material' for the material's), whether every beam gives it,
    // its segment (1 .. 8 for a thickness, else 0), its default as text,
    // whether a named material gives it, the theory that alone reads it
    // ('' for every one) and whether a value of it asks for more of the
    // analysis (the tip load).
    inputs() {
      return this.lines(Text.inputs).map((line, index) => {
        const [field, symbol, words, unit, unitWords, group, required, segment, fallback, ofMaterial, theory,
               asks] = line.split('\t');
        return { index, field, symbol, words, unit, unitWords, group, required: required === '1',
                 segment: Number(segment), fallback, ofMaterial: ofMaterial === '1', theory, asks: asks === '1' };
      });
    }
  }

  // ---- The many-beams worker ---------------------------------------------

  if (inWorker) {
    const chunkBytes = 16 * 1024;
    const modulePromise = loadModule();
    self.onmessage = async (event) => {
      try {
        const module = await modulePromise;
        const { values, given, theory } = event.data;
        const input = new Uint8Array(event.data.bytes);
        const x = module.x;
        const output = () => module.bytesAt(x.bv_table_output(), x.bv_table_output_length()).slice();
        // The rows' inputs without columns of their own are the form's, and so is the theory.
        module.values().set(values);
        module.useTheory(theory);
        if (x.bv_table_begin(given) !== 0) {
          // A value of the form beyond its rule (a tip load below 0), in the module's words.
          self.postMessage({ kind: 'refused', fault: module.text(Text.fault) });
          return;
        }
        let done = 0;
        do {
          const piece = input.subarray(done, Math.min(done + chunkBytes, input.length));
          done += piece.length;
          if (x.bv_table_feed(module.putShort(piece), done === input.length ? 1 : 0) !== 0) {
            throw new Error('the module refused a piece of the input');
          }
          if (x.bv_table_header_problem() !== Header.read) break;
          self.postMessage({ kind: 'rows', rows: output(), done, total: input.length });
        } while (done < input.length);
        const headerProblem = x.bv_table_header_problem();
        if (headerProblem !== Header.read) {
          self.postMessage({ kind: 'header', lacksColumn: headerProblem === Header.lacksColumn,
                             column: module.text(Text.headerColumn),
                             line: x.bv_table_header_line() });
          return;
        }
        self.postMessage({ kind: 'end', rowCount: x.bv_table_rows(), failedRows: x.bv_table_failed_rows() });
      } catch (error) {
        self.postMessage({ kind: 'error', message: String(error && error.message || error) });
      }
    };
    return;
  }

  // ---- The page -----------------------------------------------------------

  // The beam's inputs, as the module's table of them gives them (inputs()),
  // each with its field, slider and message, in the order of the module's
  // values; known once the module is loaded.
  let inputs = [];
  let fields = [];
  let sliders = [];
  let messages = [];
  // The beam of the README's example session, by field; an input not named
  // here starts at its default.
  const example = { L: '1000', b: '50', H1: '12', H2: '12', H3: '10.5', H4: '10', H5: '8.25', H6: '8', H7: '6',
                    H8: '5' };
  // The name in the address of the thicknesses, which it holds together.
  const segmentsParameter = 'H';
  const materialGroup = 'material';
  const other = 'other';

  const $ = (id) => document.getElementById(id);

  // The inputs of each kind, in their order: those the address names one by
  // one (L, b), the thicknesses, the material's constants, and the others.
  const singleInputs = () => inputs.filter((input) => input.required && !input.segment);
  const segmentInputs = () => inputs.filter((input) => input.segment);
  const materialInputs = () => inputs.filter((input) => input.group === materialGroup);
  const otherInputs = () => inputs.filter((input) => !input.required && input.group !== materialGroup);
  // The inputs a named material gives besides its group's (nu), in the
  // order of a material's values.
  const ofMaterialInputs = () => inputs.filter((input) => input.ofMaterial);

  // The text of an input's field as typed (trimmed); its default where the
  // page has no field for it.
  const textOf = (input) => (fields[input.index] ? fields[input.index].value.trim() : input.fallback);

  // An input's default with the material `name` (a named material's own
  // Poisson's ratio), or its table's default.
  function defaultOf(input, name) {
    const named = materials.find((m) => m.name === name);
    return named && input.ofMaterial ? named.values[ofMaterialInputs().indexOf(input)] : input.fallback;
  }

  // Whether the analysis reads an input's field: the material's constants
  // with "other" alone (a named material gives them), an input of one
  // theory with that theory alone (Poisson's ratio), every other one always.
  function isTyped(input) {
    if (input.group === materialGroup) return materialList.value === other;
    return input.theory === '' || input.theory === theoryList.value;
  }

  // Whether an input is given (the rows and the design echo it, the
  // address holds it): a material that was chosen, and any other input
  // typed away from its default.
  function isGiven(input) {
    if (input.group === materialGroup) return materialList.value === other || materialList.selectedIndex > 0;
    return !input.required && isTyped(input) && textOf(input) !== defaultOf(input, materialList.value);
  }

  // "L, b and H".
  function listed(names) {
    return names.length < 2 ? names.join('') : `${names.slice(0, -1).join(', ')} and ${names[names.length - 1]}`;
  }
  const materialList = $('material');
  const theoryList = $('theory');
  const status = $('status');
  const figure = $('picture-figure');
  const picture = $('picture');
  const downloadCsv = $('download-csv');
  const downloadSvg = $('download-svg');
  let module = null;
  let materials = [];
  let theories = [];
  let hasGoodPicture = false;
  // The pinned design: { shown: [...], curves: [svg paths], beam: [...] },
  // beam as keptBeamRows lists it.
  let kept = null;
  let last = null; // what the last analysis showed, for "keep this design"
  // The bytes behind each download link; the object URL is made when the
  // link is followed, so that typing does not pay for it on every change.
  const downloads = new Map(); // link -> { bytes, type, url }

  function setDownload(link, bytes, type) {
    if (!downloads.has(link)) {
      downloads.set(link, { bytes: null, type: '', url: null });
      link.addEventListener('click', (event) => {
        const current = downloads.get(link);
        if (current.bytes === null) { event.preventDefault(); return; }
        if (current.url === null) current.url = URL.createObjectURL(new Blob([current.bytes], { type: current.type }));
        link.href = current.url;
      });
    }
    const entry = downloads.get(link);
    if (entry.url !== null) URL.revokeObjectURL(entry.url);
    entry.bytes = bytes;
    entry.type = type;
    entry.url = null;
    if (bytes === null) {
      link.removeAttribute('href');
      link.setAttribute('aria-disabled', 'true');
    } else {
      link.setAttribute('href', '#');
      link.removeAttribute('aria-disabled');
    }
  }

  // ---- The address and the history ----------------------------------------
  //
  // The address always holds what the fields hold, as typed: every change
  // replaces it at once. A change after a pause in typing (or after a slider
  // was let go) is a new history entry, so that Back and Forward step
  // through the designs tried. Browsers refuse a page that changes its
  // address too often (a slider dragged for a while would); past
  // addressBurst changes in ten seconds the address follows at most every
  // quarter of a second, and the last change always gets there: a pause in
  // typing, a slider let go and leaving the page write it at once (Chrome
  // and Firefox allow 200 in ten seconds).
  //
  // A reload takes the address the entry had when the reload began, which
  // can be behind the fields after such a burst. So every change is also
  // kept in the tab's sessionStorage with the history entry it was made in
  // (each entry the page writes is named in its state); a load of that same
  // entry (a reload, or Back to it from another page) takes the change kept,
  // and any other address (a shared link, one typed) is taken as it is.
  const settleMs = 700;
  const addressBurst = 100;
  const keptChange = 'beamvib.last-change';
  let entrySettled = true; // the current history entry is a design of its own
  let settleTimer = 0;
  let addressTimer = 0;
  let addressWanted = null;
  const addressWrites = [];

  const entryName = () => `${Date.now().toString(36)}-${Math.random().toString(36).slice(2)}`;
  const currentEntry = () => (history.state && typeof history.state.entry === 'string' ? history.state.entry : null);

  // A history write that the browser may refuse (too long an address, too
  // many writes): the address then stays as it was, and the change is kept
  // in sessionStorage all the same.
  function writeHistory(push, query) {
    try {
      if (push) history.pushState({ entry: entryName() }, '', query);
      else history.replaceState({ entry: currentEntry() || entryName() }, '', query);
    } catch (error) {
      // nothing more to do: the fields, not the address, hold the beam
    }
  }

  function keepChange(query) {
    try {
      sessionStorage.setItem(keptChange, JSON.stringify({ entry: currentEntry(), query }));
    } catch (error) {
      // No room (a field of a megabyte) or no storage: a reload then takes
      // the address, never an older change.
      try { sessionStorage.removeItem(keptChange); } catch (ignored) { /* no storage at all */ }
    }
  }

  // The change kept for the entry being loaded, or the address.
  function startingQuery() {
    try {
      const stored = JSON.parse(sessionStorage.getItem(keptChange) || 'null');
      if (stored && typeof stored.query === 'string' && stored.entry !== null && stored.entry === currentEntry()) {
        return stored.query;
      }
    } catch (error) {
      // no storage, or not ours: the address holds the beam
    }
    return location.search;
  }

  function writeAddress(atOnce) {
    addressTimer = 0;
    const now = performance.now();
    while (addressWrites.length > 0 && addressWrites[0] < now - 10000) addressWrites.shift();
    if (addressWrites.length >= addressBurst && atOnce !== true) {
      addressTimer = setTimeout(writeAddress, 250);
      return;
    }
    if (addressWanted === location.search) return;
    addressWrites.push(now);
    writeHistory(entrySettled, addressWanted);
    entrySettled = false;
  }

  function setAddress(query) {
    addressWanted = query;
    if (addressTimer === 0) writeAddress();
    keepChange(query);
    clearTimeout(settleTimer);
    settleTimer = setTimeout(settle, settleMs);
  }

  // Writes a pending address at once.
  function flush() {
    if (addressTimer !== 0) { clearTimeout(addressTimer); writeAddress(true); }
  }

  function settle() {
    clearTimeout(settleTimer);
    flush();
    entrySettled = true;
  }

  // Leaving the page writes a pending address first, for a link copied from
  // the address bar or a bookmark; a reload finds the kept change.
  window.addEventListener('pagehide', flush);
  document.addEventListener('visibilitychange', flush);

  // A value for the address: percent-encoded, commas included, so that the
  // commas between the thicknesses stand apart from a comma a value holds.
  function code(value) {
    try {
      return encodeURIComponent(value);
    } catch (error) {
      // A lone surrogate (half of a pasted character) cannot be encoded:
      // it stands as U+FFFD, as the module reads it.
      return encodeURIComponent(text.decode(utf8.encode(value)));
    }
  }

  // The address of the beam shown: ?L=..&b=..&H=h1,...,h8 with the values as
  // typed; the material after them when it is not steel, and any other
  // input that is not at its default.
  function addressOf(texts) {
    const parameter = (input) => `${input.field}=${code(texts[input.index])}`;
    const parts = singleInputs().map(parameter);
    parts.push(`${segmentsParameter}=${segmentInputs().map((input) => code(texts[input.index])).join(',')}`);
    if (materialList.value === other) parts.push(...materialInputs().map(parameter));
    else if (materialList.selectedIndex > 0) parts.push(`material=${code(materialList.value)}`);
    if (theoryList.selectedIndex > 0) parts.push(`theory=${code(theoryList.value)}`);
    parts.push(...otherInputs().filter(isGiven).map(parameter));
    return `?${parts.join('&')}`;
  }

  // A value of the address as typed: '+' is a blank, as in a form's
  // address, and a broken percent sign stands as it is.
  function decoded(value) {
    try {
      return decodeURIComponent(value.replace(/\+/g, ' '));
    } catch (error) {
      return value.replace(/\+/g, ' ');
    }
  }

  // The parameters of a query by name, the first of each name, still
  // percent-encoded: H is split at its own commas before its values are
  // decoded.
  function parametersOf(query) {
    const parameters = new Map();
    for (const part of query.replace(/^\?/, '').split('&')) {
      if (part === '') continue;
      const equals = part.indexOf('=');
      const name = decoded(equals < 0 ? part : part.slice(0, equals));
      if (!parameters.has(name)) parameters.set(name, equals < 0 ? '' : part.slice(equals + 1));
    }
    return parameters;
  }

  // The beam of a query, as typed, or the example with a message when it
  // holds no beam.
  function beamOfQuery(search) {
    const raw = parametersOf(search);
    const get = (name) => decoded(raw.get(name) || '');
    const steel = materials[0];
    // The text of every input: as `given` gives it, the material's those of
    // `material` (a named material's values, or as given for other).
    const textsOf = (given, material) => inputs.map((input) => (input.group === materialGroup && material
      ? material[ofMaterialInputs().indexOf(input)] : given(input)));
    const fallback = (problem) => ({
      texts: textsOf((input) => example[input.field] ?? defaultOf(input, steel.name), steel.values),
      material: steel.name, theory: theories[0].word,
      problem: problem && `The address holds no beam (${problem}); this is the example beam instead.`,
    });
    if (search === '' || search === '?') return fallback('');
    const needed = [...singleInputs().map((input) => input.field), segmentsParameter];
    if (!needed.every((name) => raw.has(name))) return fallback(`it needs ${listed(needed)}`);
    const thicknesses = raw.get(segmentsParameter).split(',').map(decoded);
    const segmentCount = segmentInputs().length;
    if (thicknesses.length !== segmentCount) {
      return fallback(`${segmentsParameter} holds ${thicknesses.length} value${thicknesses.length === 1 ? '' : 's'}, `
                      + `not ${segmentCount}`);
    }
    const theory = get('theory') || theories[0].word;
    if (!theories.some((t) => t.word === theory)) {
      return fallback(`theory=${theory} is none of ${theories.map((t) => t.word).join(', ')}`);
    }
    const constants = materialInputs().map((input) => input.field);
    const own = constants.some((name) => raw.has(name));
    const name = own ? other : get('material') || steel.name;
    const given = (input) => (input.segment ? thicknesses[input.segment - 1]
      : raw.has(input.field) || input.required ? get(input.field) : defaultOf(input, name)).trim();
    if (own) {
      if (!constants.every((c) => raw.has(c))) {
        return fallback(`it needs ${constants.length === 2 ? 'both ' : ''}${listed(constants)} for a material of its own`);
      }
      return { texts: textsOf(given, null), material: other, theory, problem: '' };
    }
    const named = materials.find((m) => m.name === name);
    if (!named) {
      return fallback(`material=${name} is none of ${materials.map((m) => m.name).join(', ')}`);
    }
    return { texts: textsOf(given, named.values), material: named.name, theory, problem: '' };
  }

  function showBeamOf(search) {
    const start = beamOfQuery(search);
    $('address-message').textContent = start.problem;
    start.texts.forEach((t, i) => { if (fields[i]) fields[i].value = t; });
    materialList.value = start.material;
    theoryList.value = start.theory;
    return start;
  }

  // ---- What the analysis says ---------------------------------------------

  function say(words, problem) {
    status.textContent = words;
    status.classList.toggle('problem', problem);
  }

  function showNoResult(words) {
    const box = document.createElement('p');
    box.className = 'no-result';
    box.textContent = `no result: ${words}`;
    picture.replaceChildren(box);
    figure.classList.remove('stale');
    hasGoodPicture = false;
  }

  function svgOf(svgText) {
    return document.importNode(new DOMParser().parseFromString(svgText, 'image/svg+xml').documentElement, true);
  }

  // The picture of the module, with the kept design's curves under the
  // current ones, in grey.
  function showPicture(svgText) {
    const svg = svgOf(svgText);
    svg.setAttribute('role', 'img');
    svg.setAttribute('aria-labelledby', 'picture-caption');
    if (kept) {
      const first = svg.querySelector('.mode-curve');
      kept.curves.forEach((curve) => {
        const copy = svg.ownerDocument.importNode(curve, true);
        copy.setAttribute('class', 'kept-curve');
        copy.setAttribute('stroke', '#9a9a9a');
        copy.setAttribute('stroke-width', '1.6');
        if (first) first.before(copy); else svg.append(copy);
      });
    }
    picture.replaceChildren(svg);
    figure.classList.remove('stale');
    hasGoodPicture = true;
  }

  function cell(kind, content, className) {
    const element = document.createElement(kind);
    if (content !== undefined) element.textContent = content;
    if (className) element.className = className;
    return element;
  }

  // The table of the frequencies: the mode, the frequency as beamvib prints
  // it (or, where F10.3 is too narrow, its full value with a note), its
  // exact value, and the kept design's beside it.
  function showFrequencies(shown, full, noResult, wide) {
    const head = document.querySelector('#frequencies thead tr');
    head.querySelectorAll('.kept').forEach((th) => th.remove());
    if (kept) head.append(cell('th', 'Kept design [Hz]', 'kept'));
    head.lastElementChild.setAttribute('scope', 'col');
    const body = document.querySelector('#frequencies tbody');
    body.replaceChildren();
    for (let k = 0; k < 3; k++) {
      const row = document.createElement('tr');
      const mode = cell('th', String(k + 1));
      mode.setAttribute('scope', 'row');
      row.append(mode);
      if (noResult) {
        row.append(cell('td', 'no result', 'no-result'), cell('td', '—'));
      } else {
        const value = cell('td', shown[k], 'value');
        value.dataset.mode = String(k + 1);
        if (wide & (1 << k)) {
          value.append(cell('span', 'too wide for F10.3: the console and VERA01.CSV print asterisks', 'wide'));
        }
        const exact = cell('td', full[k], 'value');
        exact.dataset.hz = full[k];
        row.append(value, exact);
      }
      if (kept) row.append(cell('td', kept.shown[k], 'value kept'));
      body.append(row);
    }
  }

  function showSensitivity() {
    const section = $('sensitivity');
    const mode = Number($('sensitivity-mode').value);
    if (!module.segmentSensitivity(mode)) {
      section.hidden = true;
      $('bars').replaceChildren();
      return;
    }
    section.hidden = false;
    $('bars').replaceChildren(svgOf(module.text(Text.bars)));
    $('bars-words').textContent = module.text(Text.barsWords);
  }

  function clearResults() {
    document.querySelector('#frequencies tbody').replaceChildren();
    $('echo').textContent = '';
    $('console').textContent = '';
    $('mass').textContent = '';
    $('load').textContent = '';
    $('slender-note').textContent = '';
    $('status-detail').textContent = '';
    $('sensitivity').hidden = true;
    setDownload(downloadCsv, null);
    setDownload(downloadSvg, null);
    last = null;
  }

  // A typed value as the words about it quote it: a long one cut short.
  function quoted(value) {
    const most = 40;
    if (value.length <= most) return value;
    return `${[...value.slice(0, most)].slice(0, most - 8).join('')}…`;
  }

  // What is wrong with a field, as a word (the field's data-problem, which
  // the design panel reads too), and the words for it; '' for a field that
  // holds a value the analysis can take.
  function fieldProblem(i, value, kind) {
    const { field, words, unitWords } = inputs[i];
    const sample = example[field] ?? defaultOf(inputs[i], materialList.value);
    // A ratio (its unit 1) is a number of nothing.
    const ofUnit = unitWords === '1' ? '' : ` of ${unitWords}`;
    const inUnit = unitWords === '1' ? '' : ` in ${unitWords}`;
    if (value === '') return ['empty', `The ${words} is empty: type a number${ofUnit}.`];
    if (kind === tooLong) {
      return ['too-long', `The ${words} holds ${utf8.encode(value).length} bytes, more than the analysis `
              + `reads (${module.inputLimit()}): no result; type a number${ofUnit}, such as ${sample}.`];
    }
    if (kind === Field.tooLarge) return ['too-large', `${quoted(value)} is too large (beyond 1.8e308): no result.`];
    if (kind === Field.tooSmall) {
      return ['too-small', `${quoted(value)} is too close to zero (below 2.2e-308): no result.`];
    }
    if (kind === Field.notANumber) {
      return ['not-a-number', `“${quoted(value)}” is not a number: type the ${words}${inUnit}, such as ${sample}.`];
    }
    return ['', ''];
  }

  // The slider shows its field's value, as the module converted it, held to
  // its range.
  function followValue(i) {
    const slider = sliders[i];
    if (!slider) return;
    const value = module.values()[i];
    if (Number.isNaN(value)) return;
    slider.value = String(Math.min(Number(slider.max), Math.max(Number(slider.min), value)));
  }

  // Converts every field, analyses the beam when all hold numbers, and shows
  // what came out; then tells the page's panels (the design) that the beam
  // may have changed. Runs on every keystroke and every step of a slider.
  function update() {
    analyseForm();
    document.dispatchEvent(new Event('beamvib-update'));
  }

  function analyseForm() {
    const otherMaterial = materialList.value === other;
    $('other-material').hidden = !otherMaterial;
    for (const input of inputs) {
      if (input.theory && fields[input.index]) {
        fields[input.index].closest('.field').hidden = input.theory !== theoryList.value;
      }
    }
    $('theory-words').textContent = theories[theoryList.selectedIndex].description;
    // The material's constants are typed only for "other"; a named one gives
    // them. An input of one theory is read with that theory alone.
    const typed = isTyped;
    const texts = inputs.map(textOf);
    setAddress(addressOf(texts));
    module.useMaterial(otherMaterial ? -1 : materialList.selectedIndex);
    module.useTheory(theoryList.value);

    const problems = [];
    texts.forEach((value, i) => {
      let [word, problem] = ['', ''];
      if (typed(inputs[i])) {
        const kind = value === '' ? Field.notANumber : module.convert(i, value);
        if (kind !== Field.notANumber && kind !== tooLong) followValue(i);
        [word, problem] = fieldProblem(i, value, kind);
        if (problem) problems.push({ i, word });
      }
      if (!fields[i]) return;
      messages[i].textContent = problem;
      fields[i].setAttribute('aria-invalid', problem ? 'true' : 'false');
      if (word) fields[i].dataset.problem = word; else delete fields[i].dataset.problem;
    });
    $('material-words').textContent = otherMaterial ? '' : module.text(Text.material);

    if (problems.length > 0) {
      clearResults();
      showKeptBeside(beamRowsOf(texts, ''));
      const outside = problems.find((p) => p.word === 'too-large' || p.word === 'too-small');
      if (!outside) {
        // Nothing to compute from: the last picture stays, marked as stale.
        if (hasGoodPicture) figure.classList.add('stale');
        const first = problems[0];
        say(`No result: ${inputs[first.i].symbol} ${first.word === 'too-long' ? 'is too long to read'
          : 'does not hold a number'}.`, true);
      } else {
        showNoResult(`${inputs[outside.i].symbol} is out of range.`);
        say(`No result: ${inputs[outside.i].symbol} is out of range.`, true);
      }
      return;
    }

    const word = module.analyse();
    const ok = word === 'ok';
    const shown = module.lines(Text.shownValues);
    const full = module.lines(Text.fullValues);
    const wide = ok ? module.wideModes() : 0;
    const csv = module.bytes(Text.resultFile);
    $('echo').textContent = text.decode(csv).split('\r\n').slice(0, 2).join('\n');
    $('console').textContent = module.text(Text.console).split('\r\n').join('\n').trimEnd();
    setDownload(downloadCsv, csv, 'text/csv');

    const fault = module.text(Text.fault);
    $('status-detail').textContent = module.text(Text.statusSentence);
    if (ok) {
      // What the picture leaves out of the results, so that the two agree.
      const undrawn = module.text(Text.undrawn);
      say(`Three modes, lowest first.${undrawn ? ` ${undrawn}` : ''}`, false);
    } else if (word === 'broken-beam') {
      say(`Broken beam${fault ? `: ${fault}` : ''}. No mode of it is a result.`, true);
    } else if (word === 'singular-mass') {
      say('No result: the mass matrix is singular.', true);
    } else {
      say('No result: the eigenvalues did not converge.', true);
    }
    showFrequencies(shown, full, !ok, wide);
    // Where the bending model does not hold, in the programs' words, as a sentence.
    const notice = module.text(Text.bendingModel);
    $('slender-note').textContent = notice && `${notice[0].toUpperCase()}${notice.slice(1)}.`;
    const [mass, massExact] = module.text(Text.mass).split('\n');
    $('mass').textContent = ok ? `Mass of the beam: ${mass} kg (exactly ${massExact} kg).` : '';
    showLoad(ok, texts);
    showSensitivity();
    const beam = beamRowsOf(texts, ok ? mass : '');
    showKeptBeside(beam);

    const svg = module.text(Text.picture);
    if (svg === '') {
      // The result file does not read back (a dimension too wide for its
      // field): beamvib-plot would draw nothing either.
      showNoResult(`VERA01.CSV cannot be drawn: ${module.text(Text.readProblem)}.`);
      setDownload(downloadSvg, null);
    } else {
      showPicture(svg);
      setDownload(downloadSvg, module.bytes(Text.picture), 'image/svg+xml');
    }
    last = ok ? { shown, svg, beam } : null;
  }

  // The static response to a tip load, where one is typed: the tip's
  // deflection and the largest bending stress with its segment.
  function showLoad(ok, texts) {
    const load = inputs.find((input) => input.asks);
    const box = $('load');
    if (!ok || !load || !isGiven(load) || module.text(Text.load) === '') {
      box.textContent = '';
      return;
    }
    const [deflection, deflectionExact, stress, stressExact, segment] = module.text(Text.load).split('\n');
    const at = segmentInputs()[Number(segment) - 1];
    box.textContent = `Under the tip load ${load.symbol} = ${texts[load.index]} ${load.unit}: the tip deflects `
      + `${deflection} mm (exactly ${deflectionExact} mm); the largest bending stress is ${stress} MPa (exactly `
      + `${stressExact} MPa), at the clamped end of ${at ? at.symbol : `segment ${segment}`}.`;
    box.dataset.deflection = deflectionExact;
    box.dataset.stress = stressExact;
    box.dataset.segment = segment;
  }

  // The inputs given, bit i for input i: what the rows and the design echo.
  function givenBits() {
    let given = 0;
    for (const input of inputs) {
      if (isGiven(input)) given |= 1 << input.index;
    }
    return given;
  }

  // "Euler–Bernoulli" of the word "euler-bernoulli".
  function theoryName(theory) {
    return theory.word.split('-').map((part) => `${part[0].toUpperCase()}${part.slice(1)}`).join('–');
  }

  // ---- Comparing two designs ---------------------------------------------

  // The rows of the table of the beam beside the kept design, each a name
  // and its values: the dimensions as typed, the material in words, the
  // mass ('' when there is none) and any other input as typed.
  function beamRowsOf(texts, mass) {
    const material = materialList.value === other
      ? materialInputs().map((input) => `${input.symbol} = ${texts[input.index]} ${input.unit}`).join(', ')
      : module.text(Text.material);
    const row = (input) => [`${input.symbol} [${input.unit}]`, [texts[input.index]]];
    const segments = segmentInputs();
    const [first, lastSegment] = [segments[0], segments[segments.length - 1]];
    return [...singleInputs().map(row),
            [`${first.symbol} … ${lastSegment.symbol} [${first.unit}]`, segments.map((input) => texts[input.index])],
            ['material', [material]], ['mass [kg]', [mass]], ...otherInputs().map(row)];
  }

  // The kept design's dimensions, material and mass beside the beam's, the
  // kept values that differ in bold.
  function showKeptBeside(beam) {
    const table = $('kept-beam');
    table.hidden = kept === null;
    const body = table.querySelector('tbody');
    if (kept === null) { body.replaceChildren(); return; }
    body.replaceChildren(...beam.map(([name, now], r) => {
      const row = document.createElement('tr');
      const head = cell('th', name);
      head.setAttribute('scope', 'row');
      const keptCell = cell('td', undefined, 'value');
      kept.beam[r][1].forEach((then, v) => {
        if (v > 0) keptCell.append(' ');
        keptCell.append(then === now[v] ? then : cell('strong', then));
      });
      row.append(head, cell('td', now.map((t) => (t === '' ? '—' : t)).join(' '), 'value'), keptCell);
      return row;
    }));
  }

  function keepDesign() {
    if (!last) return;
    const svg = new DOMParser().parseFromString(last.svg, 'image/svg+xml');
    kept = { shown: last.shown, curves: [...svg.querySelectorAll('.mode-curve')], beam: last.beam };
    $('forget').hidden = false;
    $('kept-caption').textContent = '; in grey, the kept design\'s curves';
    update();
  }

  function forgetDesign() {
    kept = null;
    $('forget').hidden = true;
    $('kept-caption').textContent = '';
    update();
  }

  // A field of the form for each input of the module's table that the page
  // has none for (the tip mass, ...), as the page's own fields are made:
  // its label, its unit and its message, and its default beside it.
  function addFurtherFields() {
    const further = inputs.filter((input) => !input.required && input.group !== materialGroup && !$(input.field));
    if (further.length === 0) return;
    const set = document.createElement('fieldset');
    set.id = 'further-inputs';
    const legend = document.createElement('legend');
    legend.textContent = 'Further inputs';
    set.append(legend);
    if (further.some((input) => !input.theory)) $('beam-form').append(set);
    for (const input of further) {
      const id = input.field;
      const row = cell('div', undefined, 'field');
      const label = cell('label', `${input.words[0].toUpperCase()}${input.words.slice(1)}`);
      label.htmlFor = id;
      const entry = cell('span', undefined, 'entry');
      const field = document.createElement('input');
      Object.assign(field, { id, name: id, type: 'text', inputMode: 'decimal', autocomplete: 'off', spellcheck: false });
      field.setAttribute('aria-describedby', `${id}-unit ${id}-default ${id}-message`);
      const unit = cell('span', input.unit, 'unit');
      unit.id = `${id}-unit`;
      entry.append(field, unit);
      const fallback = cell('span', input.ofMaterial ? 'default: the material\'s' : `default ${input.fallback}`, 'unit');
      fallback.id = `${id}-default`;
      const message = cell('span', undefined, 'message');
      message.id = `${id}-message`;
      row.append(label, entry, fallback, message);
      // An input of one theory stands beside the choice of theory.
      (input.theory ? $('theory-inputs') : set).append(row);
    }
  }

  function markFirstResult() {
    const loaded = performance.now();
    requestAnimationFrame(() => {
      document.body.dataset.firstResultMs = String(performance.now());
      document.body.dataset.moduleReadyMs = String(loaded);
    });
  }

  async function startPage() {
    try {
      module = await loadModule();
    } catch (error) {
      if (location.protocol === 'file:') {
        say('This page needs a web server: a browser does not load its WebAssembly from a file. In the beamvib '
            + 'folder run make serve, then open http://127.0.0.1:8000/.', true);
      } else {
        say(`The analysis could not be loaded: ${error.message}.`, true);
      }
      return;
    }
    window.beamvib = module; // for the page's benchmark and for the curious, from the console
    // What the design panel reads of the page: the inputs given, the theory chosen.
    module.page = { given: givenBits, theory: () => theoryList.selectedIndex, theoryName: () => theoryList.value };
    document.dispatchEvent(new Event('beamvib-ready')); // design panel hook: web/design_panel.js starts
    materials = module.materials();
    inputs = module.inputs();
    addFurtherFields();
    fields = inputs.map((input) => $(input.field));
    sliders = inputs.map((input) => $(`${input.field}-slider`));
    messages = inputs.map((input) => $(`${input.field}-message`));
    theories = module.theories();
    materials.forEach((m) => materialList.append(new Option(`${m.name} (${m.description})`, m.name)));
    materialList.append(new Option('other: E and ρ of its own', other));
    materialInputs().forEach((input) => { fields[input.index].placeholder = defaultOf(input, materials[0].name); });
    theories.forEach((t) => theoryList.append(new Option(theoryName(t), t.word)));
    showBeamOf(startingQuery());

    // Any edit clears the message about the address.
    const edited = () => { $('address-message').textContent = ''; update(); };
    fields.forEach((field) => field && field.addEventListener('input', edited));
    // The material the fields' values follow (the one before a change).
    let chosenMaterial = materialList.value;
    materialList.addEventListener('change', () => {
      // A named material's constants stand in the fields of "other", as a
      // start; its other values (nu) replace those that were the last
      // material's own, and a value typed of its own stays.
      const named = materials[materialList.selectedIndex];
      for (const input of ofMaterialInputs()) {
        const field = fields[input.index];
        if (!field || !named) continue;
        if (input.group === materialGroup || field.value.trim() === defaultOf(input, chosenMaterial)) {
          field.value = defaultOf(input, named.name);
        }
      }
      chosenMaterial = materialList.value;
      edited();
    });
    theoryList.addEventListener('change', () => { edited(); settle(); });
    sliders.forEach((slider, i) => {
      if (!slider) return;
      slider.addEventListener('input', () => { fields[i].value = slider.value; edited(); });
      slider.addEventListener('change', settle);
    });
    window.addEventListener('popstate', () => {
      showBeamOf(location.search);
      chosenMaterial = materialList.value;
      update();
      settle();
    });
    $('sensitivity-mode').addEventListener('change', showSensitivity);
    $('keep').addEventListener('click', keepDesign);
    $('forget').addEventListener('click', forgetDesign);
    $('beam-form').addEventListener('submit', (event) => event.preventDefault());
    // The first analysis writes the address into the entry the page was opened with.
    entrySettled = false;
    update();
    settle();
    markFirstResult();
    startBatchPanel();
  }

  // ---- The many-beams panel ----------------------------------------------

  // A paste larger than this goes to the worker as a file would; the box
  // keeps only its first lines, so that typing elsewhere stays quick.
  const largePasteChars = 64 * 1024;
  const previewLines = 20;

  function startBatchPanel() {
    const input = $('batch-input');
    const chooser = $('batch-file');
    const run = $('batch-run');
    const cancel = $('batch-cancel');
    const progress = $('batch-progress');
    const left = $('batch-left');
    const batchStatus = $('batch-status');
    const source = $('batch-source');
    const preview = $('batch-preview');
    const download = $('batch-download');
    let file = null; // the bytes of a dropped, chosen or large pasted input, used as they are
    let worker = null;

    function stop() {
      if (worker) worker.terminate();
      worker = null;
      cancel.disabled = true;
      left.textContent = '';
    }

    // A new input: the rows of the last one go at once.
    function clearRows() {
      stop();
      preview.textContent = '';
      setDownload(download, null);
      progress.value = 0;
      batchStatus.textContent = '';
      delete document.body.dataset.batch;
    }

    function useFile(chosen, words) {
      file = chosen;
      source.textContent = chosen ? words : '';
      clearRows();
    }
    input.addEventListener('input', () => { if (file) useFile(null); });
    input.addEventListener('paste', (event) => {
      const pasted = event.clipboardData ? event.clipboardData.getData('text/plain') : '';
      if (pasted.length <= largePasteChars) return;
      event.preventDefault();
      const lines = pasted.split('\n');
      // A line end ends a line: the text after the last one is a line only
      // when it is not empty.
      const lineCount = lines.length - (lines[lines.length - 1] === '' ? 1 : 0);
      input.value = lines.slice(0, previewLines).join('\n') + (lineCount > previewLines ? '\n…' : '');
      const blob = new Blob([pasted], { type: 'text/plain' });
      useFile(blob, `Input: the pasted text (${lineCount} line${lineCount === 1 ? '' : 's'}, ${blob.size} bytes), `
              + `read as it is; the box shows its first ${previewLines} lines. Type in the box to use the box `
              + 'instead.');
    });
    const chosenWords = (chosen) => `Input: the file ${chosen.name} (${chosen.size} bytes), read as it is. `
      + 'Type or paste in the box to use that instead.';
    chooser.addEventListener('change', () => {
      if (chooser.files.length > 0) useFile(chooser.files[0], chosenWords(chooser.files[0]));
    });
    input.addEventListener('dragover', (event) => { event.preventDefault(); input.classList.add('dragging'); });
    input.addEventListener('dragleave', () => input.classList.remove('dragging'));
    input.addEventListener('drop', (event) => {
      event.preventDefault();
      input.classList.remove('dragging');
      if (event.dataTransfer.files.length > 0) useFile(event.dataTransfer.files[0], chosenWords(event.dataTransfer.files[0]));
    });

    // The material of the rows: the form's.
    // The rows' inputs without columns of their own: the form's values, and
    // which of them the rows echo (bit i for input i): a material that was
    // chosen, and any other input away from its default.
    function rowInputs() {
      return { values: Array.from(module.values()), given: givenBits(), theory: theoryList.value };
    }

    cancel.addEventListener('click', () => {
      if (!worker) return;
      stop();
      batchStatus.textContent = `Cancelled at ${Math.round(progress.value * 100)} %; no rows to download.`;
      preview.textContent = '';
      setDownload(download, null);
      document.body.dataset.batch = 'cancelled';
    });

    run.addEventListener('click', async () => {
      clearRows();
      const rows = rowInputs();
      const invalid = (input) => fields[input.index] && fields[input.index].getAttribute('aria-invalid') === 'true';
      const unread = materialList.value === other ? materialInputs().filter(invalid) : [];
      const otherUnread = otherInputs().filter(invalid);
      if (unread.length > 0 || otherUnread.length > 0) {
        // A value out of range or too long to read, as the status line says it; else no number.
        const first = unread.length > 0 ? unread[0] : otherUnread[0];
        const problem = fields[first.index].dataset.problem;
        const why = problem === 'too-large' || problem === 'too-small' ? 'is out of range'
          : problem === 'too-long' ? 'is too long to read' : '';
        const named = unread.length > 0 ? `${first.symbol} of the material` : `the ${first.words}`;
        batchStatus.textContent = why ? `No rows: ${named} above ${why}.` : unread.length > 0
          ? `No rows: the material above needs ${listed(materialInputs().map((input) => input.symbol))} as numbers.`
          : `No rows: the ${first.words} above needs a number.`;
        document.body.dataset.batch = 'failed';
        return;
      }
      batchStatus.textContent = 'Reading the input…';
      const bytes = file ? new Uint8Array(await file.arrayBuffer()) : utf8.encode(input.value);
      const pieces = [];
      let shownRows = 0;
      const started = performance.now();
      batchStatus.textContent = 'Analysing…';
      document.body.dataset.batch = 'running';
      cancel.disabled = false;
      worker = new Worker(scriptUrl);
      const finish = (state) => {
        stop();
        document.body.dataset.batch = state;
      };
      worker.onmessage = ({ data }) => {
        if (data.kind === 'rows') {
          pieces.push(data.rows);
          if (shownRows < previewLines) {
            const lines = text.decode(data.rows).split('\n').filter((l) => l !== '').slice(0, previewLines - shownRows);
            shownRows += lines.length;
            preview.textContent += lines.map((l) => `${l}\n`).join('');
          }
          const share = data.total === 0 ? 1 : data.done / data.total;
          progress.value = share;
          const seconds = (performance.now() - started) / 1000 * (1 - share) / Math.max(share, 1e-9);
          left.textContent = share < 1 ? `${Math.round(share * 100)} %, about ${Math.ceil(seconds)} s left` : '';
        } else if (data.kind === 'end') {
          progress.value = 1;
          setDownload(download, new Blob(pieces, { type: 'text/csv' }), 'text/csv');
          batchStatus.textContent = `${data.rowCount} row${data.rowCount === 1 ? '' : 's'}, `
            + `${data.failedRows === 0 ? 'all ok' : `${data.failedRows} not ok`}.`;
          finish('done');
        } else if (data.kind === 'refused') {
          batchStatus.textContent = `No rows: the beam above is no beam (${data.fault}); correct it first.`;
          finish('failed');
        } else if (data.kind === 'header') {
          // As beamvib-batch: a header that cannot be read, no row at all.
          preview.textContent = '';
          batchStatus.textContent = `No rows: the header on line ${data.line} `
            + `${data.lacksColumn ? `has no column ${data.column}` : `names the column ${data.column} twice`}; `
            + 'name the columns L, b and H1 … H8 once each, or leave the header out.';
          finish('failed');
        } else {
          batchStatus.textContent = `The beams could not be analysed: ${data.message}.`;
          finish('failed');
        }
      };
      worker.postMessage({ bytes: bytes.buffer, ...rows }, [bytes.buffer]);
    });
  }

  startPage();
})();
