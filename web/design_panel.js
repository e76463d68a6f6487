// The design panel: the lightest profile of the beam above that keeps a
// first frequency, perhaps clears a band, within the thicknesses the shop
// can make. It only moves numbers between its fields, the module and the
// page: the search is beamvib-design's own (web/design_api.cpp), so the
// page's design is that program's, to the bit.
'use strict';

(function () {
  const $ = (id) => document.getElementById(id);
  const utf8 = new TextEncoder();
  const text = new TextDecoder();
  const segments = ['H1', 'H2', 'H3', 'H4', 'H5', 'H6', 'H7', 'H8'];

  // Where the problem's values stand in the module's storage (design_api.cpp).
  const At = { length: 0, width: 1, modulus: 2, density: 3, objective: 4, massLimit: 5, monotone: 6, starts: 7,
               lower: 8, upper: 16, fixed: 24, start: 32, limitCount: 40, limits: 41, bandCount: 137, bands: 138 };
  const Text = { status: 0, reason: 1, active: 2, problem: 3, picture: 4, thickness: 5 };
  // The design's numbers: H1 .. H8, its mass, the start's, f1 .. f3, the analyses.
  const Result = { mass: 8, startMass: 9, frequency: 10, analyses: 13 };

  const style = document.createElement('style');
  style.textContent = `
    #design .design-fields { display: grid; grid-template-columns: repeat(auto-fit, minmax(14rem, 1fr)); gap: 0.5rem 1rem; }
    #design .design-fields label { display: block; }
    #design .design-fields input[type=text] { font: inherit; width: 7rem; padding: 0.15rem 0.3rem; }
    #design .design-fields small { display: block; color: #333; }
    #design .design-fields .unit { margin-left: 0.3rem; }
    #design-status { min-height: 1.4em; font-weight: bold; }
    #design-status.problem { color: #a00000; }
    #design-pictures { display: grid; gap: 1rem; grid-template-columns: repeat(auto-fit, minmax(18rem, 1fr)); }
    #design-pictures svg { display: block; width: 100%; height: auto; border: 1px solid #ccc; }
    #design-pictures:empty, #design-profile:empty { display: none; }
    #design-profile { font-family: "DejaVu Sans Mono", monospace; white-space: pre-wrap; }`;
  document.head.append(style);

  // A labelled text field with its unit, as the page's own fields.
  function field(id, label, unit, value, hint) {
    const wrap = document.createElement('div');
    const name = document.createElement('label');
    name.htmlFor = id;
    name.textContent = label;
    const input = document.createElement('input');
    Object.assign(input, { id, type: 'text', value, inputMode: 'decimal', autocomplete: 'off', spellcheck: false });
    const units = document.createElement('span');
    Object.assign(units, { id: `${id}-unit`, className: 'unit', textContent: unit });
    input.setAttribute('aria-describedby', hint ? `${id}-unit ${id}-hint` : `${id}-unit`);
    wrap.append(name, input, units);
    if (hint) {
      const note = document.createElement('small');
      note.id = `${id}-hint`;
      note.textContent = ` ${hint}`;
      wrap.append(note);
    }
    return wrap;
  }

  function buildPanel(section) {
    const title = document.createElement('h2');
    title.id = 'design-title';
    title.textContent = 'Design: the lightest profile';
    const about = document.createElement('p');
    about.textContent = 'The least metal for the beam above (its length, width and material and, as the start, '
      + 'its thicknesses) with f1 at least the target, no mode in the band when one is given, and every '
      + 'thickness within the bounds: the design beamvib-design finds for the same problem.';
    const fields = document.createElement('div');
    fields.className = 'design-fields';
    fields.append(
      field('design-f1', 'f1 at least', 'Hz', '', 'the beam above keeps its f1 when empty'),
      field('design-band-low', 'no mode from', 'Hz', '', 'optional'),
      field('design-band-high', 'to', 'Hz', '', 'optional'),
      field('design-lower', 'thicknesses from', 'mm', '2', ''),
      field('design-upper', 'to', 'mm', '30', ''));
    const monotoneWrap = document.createElement('div');
    const monotone = document.createElement('input');
    Object.assign(monotone, { id: 'design-monotone', type: 'checkbox' });
    const monotoneLabel = document.createElement('label');
    monotoneLabel.htmlFor = 'design-monotone';
    monotoneLabel.textContent = ' never thicker towards the tip (H1 ≥ H2 ≥ … ≥ H8)';
    monotoneWrap.append(monotone, monotoneLabel);
    fields.append(monotoneWrap);

    const run = document.createElement('button');
    Object.assign(run, { id: 'design-run', type: 'button', textContent: 'Find the lightest profile' });
    const apply = document.createElement('button');
    Object.assign(apply, { id: 'design-apply', type: 'button', textContent: 'Apply the design to the beam',
                           disabled: true });
    const controls = document.createElement('p');
    controls.append(run, ' ', apply);
    const status = document.createElement('p');
    Object.assign(status, { id: 'design-status', role: 'status' });
    status.setAttribute('aria-live', 'polite');
    const profile = document.createElement('pre');
    profile.id = 'design-profile';
    profile.setAttribute('aria-label', 'The design');
    const pictures = document.createElement('div');
    pictures.id = 'design-pictures';
    section.append(title, about, fields, controls, status, profile, pictures);
    return { run, apply, status, profile, pictures, monotone };
  }

  // A typed value as beamvib converts it; null when it is no positive number.
  function convert(module, fieldText) {
    const x = module.x;
    const bytes = utf8.encode(fieldText.trim());
    const pointer = x.bv_design_input(bytes.length);
    new Uint8Array(x.memory.buffer, pointer, bytes.length).set(bytes);
    return x.bv_design_convert(bytes.length) === 1 ? x.bv_design_converted() : null;
  }

  function designText(module, which) {
    const x = module.x;
    return text.decode(new Uint8Array(x.memory.buffer, x.bv_design_text(which), x.bv_design_text_length(which)));
  }

  function figure(svgText, caption) {
    const box = document.createElement('figure');
    if (svgText) {
      const svg = new DOMParser().parseFromString(svgText, 'image/svg+xml').documentElement;
      svg.setAttribute('role', 'img');
      svg.setAttribute('aria-label', caption);
      box.append(document.importNode(svg, true));
    }
    const words = document.createElement('figcaption');
    words.textContent = caption;
    box.append(words);
    return box;
  }

  function startPanel(module) {
    const section = $('design');
    if (!section || !module.x.bv_design_run) return;
    const panel = buildPanel(section);
    let design = null; // the thicknesses of the last design, as exact texts

    function say(words, problem) {
      panel.status.textContent = words;
      panel.status.classList.toggle('problem', problem);
    }

    panel.run.addEventListener('click', () => {
      design = null;
      panel.apply.disabled = true;
      panel.profile.textContent = '';
      panel.pictures.replaceChildren();
      if (document.querySelector('#beam-form [aria-invalid=true]')) {
        say('The beam above has a field without a number: correct it first.', true);
        section.dataset.design = 'refused';
        return;
      }
      // An empty target keeps the beam's own f1: the module takes it from the
      // start (NaN asks for that).
      const f1Text = $('design-f1').value.trim();
      const f1 = f1Text === '' ? NaN : convert(module, f1Text);
      const lowText = $('design-band-low').value.trim();
      const highText = $('design-band-high').value.trim();
      const low = lowText === '' ? null : convert(module, lowText);
      const high = highText === '' ? null : convert(module, highText);
      const lower = convert(module, $('design-lower').value);
      const upper = convert(module, $('design-upper').value);
      let problem = '';
      if (f1 === null || !(f1 > 0 || Number.isNaN(f1))) problem = 'the target f1 is not a positive number of hertz';
      else if ((lowText === '') !== (highText === '')) problem = 'a band needs both its ends';
      else if (lowText !== '' && (low === null || high === null || low > high)) {
        problem = 'the band needs two positive numbers of hertz, the lower first';
      } else if (lower === null || upper === null || lower > upper) {
        problem = 'the bounds need two positive numbers of millimetres, the lower first';
      }
      if (problem) {
        say(`No design: ${problem}.`, true);
        section.dataset.design = 'refused';
        return;
      }

      const x = module.x;
      // The module's defaults first, then the beam above as the page holds it
      // (L, b, H1 .. H8, E, rho, as converted for its last analysis) and the
      // panel's values.
      x.bv_design_clear();
      const values = new Float64Array(x.memory.buffer, x.bv_design_problem(), x.bv_design_problem_length());
      const beam = module.values();
      values[At.length] = beam[0];
      values[At.width] = beam[1];
      for (let s = 0; s < 8; ++s) values[At.start + s] = beam[2 + s];
      values[At.modulus] = beam[10];
      values[At.density] = beam[11];
      values[At.monotone] = panel.monotone.checked ? 1 : 0;
      for (let s = 0; s < 8; ++s) {
        values[At.lower + s] = lower;
        values[At.upper + s] = upper;
      }
      values[At.limitCount] = 1;
      values.set([1, 1, f1], At.limits);
      values[At.bandCount] = low === null ? 0 : 1;
      if (low !== null) values.set([low, high], At.bands);

      say('Searching…', false);
      const ran = x.bv_design_run(values.length);
      const status = designText(module, Text.status);
      section.dataset.design = status;
      if (ran !== 1) {
        say(`No design: ${designText(module, Text.reason)}.`, true);
        return;
      }
      const result = new Float64Array(x.memory.buffer, x.bv_design_result(), x.bv_design_result_length());
      const analyses = result[Result.analyses];
      if (status !== 'optimal') {
        // In words, and no profile: what is no design is never shown as one.
        say(`${status === 'infeasible' ? 'Infeasible' : 'Not converged'}: ${designText(module, Text.reason)} `
            + `(${analyses} analyses).`, true);
        return;
      }
      design = designText(module, Text.thickness).split(',');
      panel.profile.dataset.thickness = design.join(',');
      const mass = result[Result.mass];
      const startMass = result[Result.startMass];
      const saved = (startMass - mass) / startMass * 100;
      const thickness = Array.from(result.slice(0, 8), (h) => h.toFixed(3));
      const frequencies = Array.from(result.slice(Result.frequency, Result.frequency + 3), (f) => f.toFixed(3));
      panel.profile.textContent = `H1 … H8  ${thickness.join(' ')} mm\n`
        + `mass     ${mass.toFixed(3)} kg, ${Math.abs(saved).toFixed(1)} % ${saved >= 0 ? 'less' : 'more'} than the `
        + `beam above (${startMass.toFixed(3)} kg)\n`
        + `f1 … f3  ${frequencies.join(' ')} Hz\n`
        + `active   ${designText(module, Text.active) || 'none'}`;
      const currentSvg = $('picture') && $('picture').querySelector('svg');
      const now = figure(currentSvg ? currentSvg.outerHTML : '', 'The beam above');
      const best = figure(designText(module, Text.picture), 'The design');
      panel.pictures.replaceChildren(now, best);
      panel.apply.disabled = false;
      say(`Optimal: ${designText(module, Text.problem)}, found in ${analyses} analyses.`, false);
    });

    // The design into the beam's fields; the page analyses it and writes
    // the address, as for any typed change.
    panel.apply.addEventListener('click', () => {
      if (design === null) return;
      segments.forEach((name, s) => { $(name).value = design[s]; });
      $(segments[7]).dispatchEvent(new Event('input', { bubbles: true }));
      panel.apply.disabled = true;
      say('Applied: the beam above is the design now.', false);
    });
    section.dataset.design = 'ready';
  }

  // The page's script announces its module once it is loaded (beamvib.js).
  let started = false;
  const start = () => {
    if (started || !window.beamvib) return;
    started = true;
    startPanel(window.beamvib);
  };
  document.addEventListener('beamvib-ready', start);
  start();
})();
