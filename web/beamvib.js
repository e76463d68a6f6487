// The page's one script: the loader of beamvib.wasm, the page itself and,
// when it runs as a Web Worker, the many-beams worker. It only moves numbers
// and bytes between the form, the module and the picture; every number it
// shows is converted, computed and edited by the module, the code of the
// executables.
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
    return new Beamvib(instance.exports);
  }

  const utf8 = new TextEncoder();
  const text = new TextDecoder();

  // The module's functions over its memory.
  class Beamvib {
    constructor(exports) { this.x = exports; }

    bytesAt(pointer, length) { return new Uint8Array(this.x.memory.buffer, pointer, length); }

    // Copies `bytes` into the module's input buffer.
    put(bytes) {
      const pointer = this.x.bv_input(bytes.length);
      this.bytesAt(pointer, bytes.length).set(bytes);
      return bytes.length;
    }

    // Converts the text of value `index` (0 L, 1 b, 2 .. 9 H1 .. H8) as
    // beamvib converts a typed value: 0 a number, 1 too large, 2 too small,
    // 3 not a number.
    convert(index, fieldText) { return this.x.bv_convert_field(this.put(utf8.encode(fieldText)), index); }

    // Value `index` of the beam as the last conversion left it, in millimetres.
    value(index) { return new Float64Array(this.x.memory.buffer, this.x.bv_beam(), 10)[index]; }

    analyse() { return this.x.bv_analyse(); }
    frequency(mode) { return this.x.bv_frequency(mode); }
    brokenModes() { return this.x.bv_broken_modes(); }
    luStatus() { return this.x.bv_lu_status(); }
    bytes(which) { return this.bytesAt(this.x.bv_text(which), this.x.bv_text_length(which)).slice(); }
    text(which) { return text.decode(this.bytes(which)); }
  }

  const Text = { resultFile: 0, picture: 1, pagePicture: 2, console: 3, fullValues: 4, readProblem: 5 };

  // ---- The many-beams worker ---------------------------------------------

  if (inWorker) {
    const chunkBytes = 16 * 1024;
    const modulePromise = loadModule();
    self.onmessage = async (event) => {
      try {
        const module = await modulePromise;
        const input = new Uint8Array(event.data.bytes);
        const x = module.x;
        const output = () => module.bytesAt(x.bv_table_output(), x.bv_table_output_length()).slice();
        x.bv_table_begin();
        let done = 0;
        do {
          const piece = input.subarray(done, Math.min(done + chunkBytes, input.length));
          done += piece.length;
          x.bv_table_feed(module.put(piece), done === input.length ? 1 : 0);
          if (x.bv_table_header_problem() !== 0) break;
          self.postMessage({ kind: 'rows', rows: output(), done, total: input.length });
        } while (done < input.length);
        const headerProblem = x.bv_table_header_problem();
        if (headerProblem !== 0) {
          self.postMessage({ kind: 'header', problem: headerProblem, column: x.bv_table_header_column(),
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

  const names = ['L', 'b', 'H1', 'H2', 'H3', 'H4', 'H5', 'H6', 'H7', 'H8'];
  const wordsOf = ['length L', 'width b', 'thickness H1', 'thickness H2', 'thickness H3', 'thickness H4',
                   'thickness H5', 'thickness H6', 'thickness H7', 'thickness H8'];
  // The beam of the README's example session.
  const example = ['1000', '50', '12', '12', '10.5', '10', '8.25', '8', '6', '5'];

  const $ = (id) => document.getElementById(id);
  const fields = names.map((name) => $(name));
  const sliders = names.map((name) => $(`${name}-slider`));
  const messages = names.map((name) => $(`${name}-message`));
  const status = $('status');
  const figure = $('picture-figure');
  const picture = $('picture');
  const downloadCsv = $('download-csv');
  const downloadSvg = $('download-svg');
  let module = null;
  let hasGoodPicture = false;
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

  // The address follows every change, but at most every quarter of a second:
  // browsers refuse a page that replaces its address too often (a slider
  // dragged for a while would be one). The last change always gets there.
  let addressWanted = null;
  let addressTimer = 0;
  let addressWritten = -Infinity;
  function setAddress(query) {
    addressWanted = query;
    if (addressTimer !== 0) return;
    const wait = Math.max(0, addressWritten + 250 - performance.now());
    const write = () => {
      addressTimer = 0;
      addressWritten = performance.now();
      if (addressWanted !== location.search) history.replaceState(null, '', addressWanted);
    };
    if (wait === 0) write(); else addressTimer = setTimeout(write, wait);
  }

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

  function showPicture(svgText) {
    const svg = new DOMParser().parseFromString(svgText, 'image/svg+xml').documentElement;
    svg.setAttribute('role', 'img');
    svg.setAttribute('aria-labelledby', 'picture-caption');
    picture.replaceChildren(document.importNode(svg, true));
    figure.classList.remove('stale');
    hasGoodPicture = true;
  }

  function showFrequencies(lines, fullValues, brokenBits) {
    const list = $('frequencies');
    list.replaceChildren();
    lines.forEach((line, k) => {
      const item = document.createElement('li');
      if (brokenBits & (1 << k)) {
        item.textContent = `mode ${k + 1}: no result`;
        item.className = 'no-result';
        list.append(item);
        return;
      }
      const code = document.createElement('code');
      code.textContent = line;
      code.tabIndex = 0;
      code.title = `${fullValues[k]} Hz`;
      code.dataset.hz = fullValues[k];
      code.dataset.mode = String(k + 1);
      code.setAttribute('aria-label', `mode ${k + 1}: ${line.trim().split(/ +/)[1]} Hz, exactly ${fullValues[k]} Hz`);
      const full = document.createElement('span');
      full.className = 'full';
      full.setAttribute('aria-hidden', 'true');
      full.textContent = `${fullValues[k]} Hz`;
      item.append(code, full);
      list.append(item);
    });
  }

  function clearResults() {
    $('frequencies').replaceChildren();
    $('echo').textContent = '';
    setDownload(downloadCsv, null);
    setDownload(downloadSvg, null);
  }

  function modeList(bits) {
    const modes = [1, 2, 3].filter((k) => bits & (1 << (k - 1)));
    if (modes.length === 1) return `mode ${modes[0]}`;
    return `modes ${modes.slice(0, -1).join(', ')} and ${modes[modes.length - 1]}`;
  }

  // The address of the beam shown: ?L=..&b=..&H=h1,...,h8 with the values as typed.
  function addressOf(texts) {
    const code = (t) => encodeURIComponent(t);
    return `?L=${code(texts[0])}&b=${code(texts[1])}&H=${texts.slice(2).map(code).join(',')}`;
  }

  // Converts every field, analyses the beam when all hold numbers, and shows
  // what came out. Runs on every keystroke and every step of a slider.
  function update() {
    const texts = fields.map((field) => field.value.trim());
    const problems = [];
    texts.forEach((value, i) => {
      let problem = '';
      let outOfRange = false;
      if (value === '') {
        problem = `The ${wordsOf[i]} is empty: type a number of millimetres.`;
      } else {
        const kind = module.convert(i, value);
        outOfRange = kind === 1 || kind === 2;
        if (kind === 0) followValue(i);
        if (kind === 1) problem = `${value} is beyond the range of a double (about 1.8e308): no result.`;
        else if (kind === 2) problem = `${value} is below the smallest normal double (about 2.2e-308): no result.`;
        else if (kind === 3) problem = `“${value}” is not a number: type the ${wordsOf[i]} in millimetres, such as ${example[i]}.`;
      }
      messages[i].textContent = problem;
      fields[i].setAttribute('aria-invalid', problem ? 'true' : 'false');
      if (problem) problems.push({ i, problem, outOfRange });
    });

    if (problems.length > 0) {
      clearResults();
      const first = problems[0];
      if (!problems.some((p) => p.outOfRange)) {
        // Nothing to compute from: the last picture stays, marked as stale.
        if (hasGoodPicture) figure.classList.add('stale');
        say(`No result: ${names[first.i]} does not hold a number.`, true);
      } else {
        const outside = problems.find((p) => p.outOfRange);
        showNoResult(`${names[outside.i]} is out of range.`);
        say(`No result: ${names[outside.i]} is out of range.`, true);
      }
      return;
    }

    setAddress(addressOf(texts));
    const outcome = module.analyse();
    const lines = module.text(Text.console).split('\r\n').slice(0, 3);
    const fullValues = module.text(Text.fullValues).split('\n').slice(0, 3);
    const csv = module.bytes(Text.resultFile);
    $('echo').textContent = text.decode(csv).split('\r\n').slice(0, 2).join('\n');
    setDownload(downloadCsv, csv, 'text/csv');

    let brokenBits = 0;
    if (outcome === 0) {
      say('Three modes, lowest first.', false);
    } else if (outcome === 1) {
      brokenBits = 7;
      say(`No result: the mass matrix is singular (no usable pivot at elimination step ${module.luStatus()}); `
          + 'a segment of zero or nearly zero thickness, or a zero length or width, leaves it so.', true);
    } else if (outcome === 2) {
      brokenBits = 7;
      say('No result: the eigenvalues did not converge.', true);
    } else {
      // Modes the rule lets through are no result either: they belong to a
      // beam that is not held together.
      brokenBits = 7;
      const broken = module.brokenModes() & 7;
      say(`Broken beam: ${modeList(broken)} ${broken & (broken - 1) ? 'are' : 'is'} no result of a `
          + 'supported beam, so no mode of it is shown. A segment of zero or negative thickness, or a zero, '
          + 'negative or out-of-range length or width, leaves part of the beam free to move without bending.', true);
    }
    showFrequencies(lines, fullValues, brokenBits);

    const svg = module.text(Text.pagePicture);
    if (svg === '') {
      // The result file does not read back (a dimension too wide for its
      // field): beamvib-plot would draw nothing either.
      showNoResult(`VERA01.CSV cannot be drawn: ${module.text(Text.readProblem)}.`);
      setDownload(downloadSvg, null);
    } else {
      showPicture(svg);
      setDownload(downloadSvg, module.bytes(Text.picture), 'image/svg+xml');
    }
  }

  // The slider follows a value it can show, as the module converted it; a
  // slider sets the text.
  function followValue(i) {
    const value = module.value(i);
    const slider = sliders[i];
    if (value >= Number(slider.min) && value <= Number(slider.max)) slider.value = String(value);
  }

  // The beam of the address, or the example with a message when the address
  // holds no beam.
  function beamOfAddress() {
    const query = new URLSearchParams(location.search);
    if (location.search === '' || location.search === '?') return { texts: example, problem: '' };
    const thicknesses = (query.get('H') || '').split(',');
    const texts = [query.get('L') || '', query.get('b') || '', ...thicknesses].map((t) => t.trim());
    let problem = '';
    if (!query.has('L') || !query.has('b') || !query.has('H')) {
      problem = 'it needs L, b and H';
    } else if (thicknesses.length !== 8) {
      problem = `H holds ${thicknesses.length} value${thicknesses.length === 1 ? '' : 's'}, not 8`;
    } else {
      const bad = texts.findIndex((t, i) => t === '' || module.convert(i, t) !== 0);
      if (bad >= 0) problem = `${names[bad]}=${texts[bad]} is not a number a beam can have`;
    }
    if (problem === '') return { texts, problem };
    return { texts: example, problem: `The address holds no beam (${problem}); this is the example beam instead.` };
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
      say(`The analysis could not be loaded: ${error.message}.`, true);
      return;
    }
    window.beamvib = module; // for the page's benchmark and for the curious, from the console
    document.dispatchEvent(new Event('beamvib-ready')); // design panel hook: web/design_panel.js starts
    const start = beamOfAddress();
    $('address-message').textContent = start.problem;
    start.texts.forEach((t, i) => { fields[i].value = t; });
    fields.forEach((field) => field.addEventListener('input', update));
    sliders.forEach((slider, i) => slider.addEventListener('input', () => {
      fields[i].value = slider.value;
      update();
    }));
    $('beam-form').addEventListener('submit', (event) => event.preventDefault());
    update();
    markFirstResult();
    startBatchPanel();
  }

  // ---- The many-beams panel ----------------------------------------------

  function startBatchPanel() {
    const input = $('batch-input');
    const chooser = $('batch-file');
    const run = $('batch-run');
    const progress = $('batch-progress');
    const batchStatus = $('batch-status');
    const source = $('batch-source');
    const preview = $('batch-preview');
    const download = $('batch-download');
    let file = null; // the bytes of a dropped or chosen file, used as they are
    let worker = null;

    function useFile(chosen) {
      file = chosen;
      source.textContent = chosen
        ? `Input: the file ${chosen.name} (${chosen.size} bytes), read as it is. Type or paste in the box to use that instead.`
        : '';
    }
    input.addEventListener('input', () => useFile(null));
    chooser.addEventListener('change', () => { if (chooser.files.length > 0) useFile(chooser.files[0]); });
    input.addEventListener('dragover', (event) => { event.preventDefault(); input.classList.add('dragging'); });
    input.addEventListener('dragleave', () => input.classList.remove('dragging'));
    input.addEventListener('drop', (event) => {
      event.preventDefault();
      input.classList.remove('dragging');
      if (event.dataTransfer.files.length > 0) useFile(event.dataTransfer.files[0]);
    });

    run.addEventListener('click', async () => {
      if (worker) worker.terminate();
      const bytes = file ? new Uint8Array(await file.arrayBuffer()) : utf8.encode(input.value);
      const pieces = [];
      let shownRows = 0;
      preview.textContent = '';
      setDownload(download, null);
      progress.value = 0;
      batchStatus.textContent = 'Analysing…';
      document.body.dataset.batch = 'running';
      worker = new Worker(scriptUrl);
      worker.onmessage = ({ data }) => {
        if (data.kind === 'rows') {
          pieces.push(data.rows);
          if (shownRows < 20) {
            const lines = text.decode(data.rows).split('\n').filter((l) => l !== '').slice(0, 20 - shownRows);
            shownRows += lines.length;
            preview.textContent += lines.map((l) => `${l}\n`).join('');
          }
          progress.value = data.total === 0 ? 1 : data.done / data.total;
        } else if (data.kind === 'end') {
          worker.terminate();
          worker = null;
          progress.value = 1;
          setDownload(download, new Blob(pieces, { type: 'text/csv' }), 'text/csv');
          batchStatus.textContent = `${data.rowCount} row${data.rowCount === 1 ? '' : 's'}, `
            + `${data.failedRows === 0 ? 'all ok' : `${data.failedRows} not ok`}.`;
          document.body.dataset.batch = 'done';
        } else if (data.kind === 'header') {
          // As beamvib-batch: a header that cannot be read, no row at all.
          worker.terminate();
          worker = null;
          preview.textContent = '';
          const column = names[data.column - 1];
          batchStatus.textContent = `No rows: the header on line ${data.line} `
            + `${data.problem === 1 ? `has no column ${column}` : `names the column ${column} twice`}; `
            + 'name the columns L, b and H1 … H8 once each, or leave the header out.';
          document.body.dataset.batch = 'failed';
        } else {
          batchStatus.textContent = `The beams could not be analysed: ${data.message}.`;
          document.body.dataset.batch = 'failed';
        }
      };
      worker.postMessage({ bytes: bytes.buffer }, [bytes.buffer]);
    });
  }

  startPage();
})();
