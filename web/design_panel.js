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
      field('design-upper', 'to', 'mm', '30', ''),
      field('design-evaluations', 'each search stops after', 'evaluations', '',
            'optional: a search stopped there has not converged'));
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

  // The module's functions of the panel, each length checked by the module
  // (web/design_api.hpp): a text goes in through the page's input buffer.
  function designModule(module) {
    const x = module.x;
    const put = (words) => module.put(utf8.encode(words));
    // Where a value stands in the module's storage, by its name there.
    const at = (name) => {
      const position = x.bv_design_position(put(name));
      if (position < 0) throw new Error(`the module has no design value '${name}'`);
      return position;
    };
    return {
      at,
      // A typed value as beamvib converts it; null when it is no positive number.
      convert(fieldText) {
        const converted = x.bv_design_convert(put(fieldText.trim()));
        if (converted < 0) throw new Error('the module refused a typed value');
        return converted === 1 ? x.bv_design_converted() : null;
      },
      // The problem's values, set to a problem without anything asked yet.
      problem() {
        const count = x.bv_design_problem_length();
        return new Float64Array(x.memory.buffer, x.bv_design_problem(count), count);
      },
      // 1 a search ran, 0 the problem was refused.
      run(values) {
        const ran = x.bv_design_run(values.length);
        if (ran < 0) throw new Error('the module refused the problem\'s values');
        return ran;
      },
      result() { return new Float64Array(x.memory.buffer, x.bv_design_result(), x.bv_design_result_length()); },
      text(name) {
        const which = at(`text.${name}`);
        return text.decode(new Uint8Array(x.memory.buffer, x.bv_design_text(which), x.bv_design_text_length(which)));
      },
    };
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
    const designer = designModule(module);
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
      // start (NaN asks for that). An empty count of evaluations is the
      // module's default (0 asks for that).
      const optional = (id, empty) => {
        const typed = $(id).value.trim();
        return typed === '' ? empty : designer.convert(typed);
      };
      const f1 = optional('design-f1', NaN);
      const lowText = $('design-band-low').value.trim();
      const highText = $('design-band-high').value.trim();
      const low = optional('design-band-low', null);
      const high = optional('design-band-high', null);
      const lower = designer.convert($('design-lower').value);
      const upper = designer.convert($('design-upper').value);
      const evaluations = optional('design-evaluations', 0);
      let problem = '';
      if (f1 === null) problem = 'the target f1 is not a positive number of hertz';
      else if ((lowText === '') !== (highText === '')) problem = 'a band needs both its ends';
      else if (lowText !== '' && (low === null || high === null || low > high)) {
        problem = 'the band needs two positive numbers of hertz, the lower first';
      } else if (lower === null || upper === null || lower > upper) {
        problem = 'the bounds need two positive numbers of millimetres, the lower first';
      } else if (evaluations === null) problem = 'the evaluations of a search are not a positive number';
      if (problem) {
        say(`No design: ${problem}.`, true);
        section.dataset.design = 'refused';
        return;
      }

      // The module's problem without anything asked yet, then the beam above
      // as the page holds it (L, b, H1 .. H8, E, rho, as converted for its
      // last analysis) and the panel's values.
      const values = designer.problem();
      const at = (name) => designer.at(`problem.${name}`);
      const beam = module.values();
      values[at('length')] = beam[0];
      values[at('width')] = beam[1];
      values.set(beam.subarray(2, 2 + segments.length), at('start'));
      values[at('modulus')] = beam[10];
      values[at('density')] = beam[11];
      values[at('monotone')] = panel.monotone.checked ? 1 : 0;
      values[at('evaluations')] = evaluations;
      values.fill(lower, at('lower'), at('lower') + segments.length);
      values.fill(upper, at('upper'), at('upper') + segments.length);
      values[at('limit-count')] = 1;
      values.set([1, 1, f1], at('limits'));
      values[at('band-count')] = low === null ? 0 : 1;
      if (low !== null) values.set([low, high], at('bands'));

      say('Searching…', false);
      const ran = designer.run(values);
      const status = designer.text('status');
      section.dataset.design = status;
      if (ran !== 1) {
        say(`No design: ${designer.text('reason')}.`, true);
        return;
      }
      const result = designer.result();
      const number = (name) => result[designer.at(`result.${name}`)];
      const analyses = number('analyses');
      if (status !== 'optimal') {
        // In words, and no profile: what is no design is never shown as one.
        say(`${status === 'infeasible' ? 'Infeasible' : 'Not converged'}: ${designer.text('reason')} `
            + `(${analyses} analyses).`, true);
        return;
      }
      design = designer.text('thickness').split(',');
      panel.profile.dataset.thickness = design.join(',');
      const mass = number('mass');
      const startMass = number('start-mass');
      const saved = (startMass - mass) / startMass * 100;
      const firstH = designer.at('result.thickness');
      const firstF = designer.at('result.frequency');
      const thickness = Array.from(result.slice(firstH, firstH + segments.length), (h) => h.toFixed(3));
      const frequencies = Array.from(result.slice(firstF, firstF + 3), (f) => f.toFixed(3));
      panel.profile.textContent = `H1 … H8  ${thickness.join(' ')} mm\n`
        + `mass     ${mass.toFixed(3)} kg, ${Math.abs(saved).toFixed(1)} % ${saved >= 0 ? 'less' : 'more'} than the `
        + `beam above (${startMass.toFixed(3)} kg)\n`
        + `f1 … f3  ${frequencies.join(' ')} Hz\n`
        + `active   ${designer.text('active') || 'none'}`;
      const currentSvg = $('picture') && $('picture').querySelector('svg');
      const now = figure(currentSvg ? currentSvg.outerHTML : '', 'The beam above');
      const best = figure(designer.text('picture'), 'The design');
      panel.pictures.replaceChildren(now, best);
      panel.apply.disabled = false;
      say(`Optimal: ${designer.text('problem')}, found in ${analyses} analyses.`, false);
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
