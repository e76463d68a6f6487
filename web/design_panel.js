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
  // What convert gives, beside a number or null, for a number beyond the
  // range of a double and for a text longer than the module reads, with
  // the words for each.
  const outOfRange = {
    'too-large': 'is too large (beyond 1.8e308)',
    'too-small': 'is too close to zero (below 2.2e-308)',
    'too-long': 'is longer than the analysis reads',
  };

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
    #design-profile { font-family: "DejaVu Sans Mono", monospace; white-space: pre-wrap; }
    #design-profile.stale { color: #595959; border-left: 4px dashed #a00000; padding-left: 0.5rem; }
    #design-pictures.stale svg { opacity: 0.45; }
    #design-download[hidden], #design-front-download[hidden] { display: none; }
    @media (max-width: 48rem) {
      #design-pictures .picture-frame { overflow-x: auto; }
      #design-pictures .picture-frame svg { min-width: 45rem; }
    }`;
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

  // A labelled checkbox: its row and the box.
  function checkbox(id, label) {
    const wrap = document.createElement('div');
    const box = document.createElement('input');
    Object.assign(box, { id, type: 'checkbox' });
    const words = document.createElement('label');
    words.htmlFor = id;
    words.textContent = label;
    wrap.append(box, words);
    return [wrap, box];
  }

  function buildPanel(section) {
    const title = document.createElement('h2');
    title.id = 'design-title';
    title.textContent = 'Design: the lightest profile';
    const about = document.createElement('p');
    about.textContent = 'The least metal for the beam above (its length, width, material, theory and further '
      + 'inputs and, as the start, its thicknesses) with f1 at least the target, no mode in the band when one is '
      + 'given, and every thickness within the bounds and, when given, of the shop\'s thicknesses and steps: the '
      + 'design beamvib-design finds for the same problem.';
    const fields = document.createElement('div');
    fields.className = 'design-fields';
    fields.append(
      field('design-f1', 'f1 at least', 'Hz', '', 'the beam above keeps its f1 when empty'),
      field('design-band-low', 'no mode from', 'Hz', '', 'optional'),
      field('design-band-high', 'to', 'Hz', '', 'optional'),
      field('design-lower', 'thicknesses from', 'mm', '2', ''),
      field('design-upper', 'to', 'mm', '30', ''),
      field('design-evaluations', 'each search stops after', 'evaluations', '',
            'optional: a search stopped there has not converged'),
      field('design-step-ratio', 'each segment within', 'times its neighbours', '',
            'optional, at least 1: the step a shop can machine'),
      field('design-shop', 'the shop\'s thicknesses', 'mm', '',
            'optional: a list, as 2, 2.5, 3, 4, 5, 6, 8, 10, 12'),
      field('design-thickness-step', 'or every multiple of', 'mm', '', 'optional, instead of a list'),
      field('design-deflection-max', 'tip deflection at most', 'mm', '', 'optional: under the tip load P above'),
      field('design-stress-max', 'bending stress at most', 'MPa', '', 'optional: under the tip load P above'),
      field('design-max-analyses', 'the whole design stops after', 'analyses', '',
            'optional: the best profile so far is then no optimum'),
      field('design-front', 'draw the mass–frequency front of', 'points', '',
            'optional, 2 or more: the lightest profile for each f1 up to the highest'));
    const [monotoneWrap, monotone] = checkbox('design-monotone',
                                              ' never thicker towards the tip (H1 ≥ H2 ≥ … ≥ H8)');
    const [exactlyWrap, exactly] = checkbox('design-exactly',
                                            ' f1 exactly the target, no higher (beamvib-design --fk=1=HZ)');
    fields.append(monotoneWrap, exactlyWrap);

    const run = document.createElement('button');
    Object.assign(run, { id: 'design-run', type: 'button', textContent: 'Find the lightest profile' });
    const apply = document.createElement('button');
    Object.assign(apply, { id: 'design-apply', type: 'button', textContent: 'Apply the design to the beam',
                           disabled: true });
    const controls = document.createElement('p');
    controls.append(run, ' ', apply);
    const download = document.createElement('a');
    Object.assign(download, { id: 'design-download', download: 'beamvib-design.csv', hidden: true,
                              textContent: 'Download the design (CSV, as beamvib-design --csv writes it)' });
    download.setAttribute('aria-disabled', 'true');
    const status = document.createElement('p');
    Object.assign(status, { id: 'design-status', role: 'status' });
    status.setAttribute('aria-live', 'polite');
    const profile = document.createElement('pre');
    profile.id = 'design-profile';
    profile.setAttribute('aria-label', 'The design');
    const pictures = document.createElement('div');
    pictures.id = 'design-pictures';
    const frontDownload = document.createElement('a');
    Object.assign(frontDownload, { id: 'design-front-download', download: 'beamvib-front.svg', hidden: true,
                                   textContent: 'Download the front (SVG, as beamvib-design --picture draws it)' });
    const downloads = document.createElement('p');
    downloads.className = 'downloads';
    downloads.append(download, ' ', frontDownload);
    section.append(title, about, fields, controls, status, downloads, profile, pictures);
    return { run, apply, status, profile, pictures, monotone, exactly, download, frontDownload };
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
      // A typed value as beamvib converts it; null when it is no positive
      // number, a word of outOfRange when the module cannot take it.
      convert(fieldText) {
        const length = put(fieldText.trim());
        if (length < 0) return 'too-long';
        const converted = x.bv_design_convert(length);
        if (converted < 0) throw new Error('the module refused a typed value');
        if (converted === 2) return 'too-large';
        if (converted === 3) return 'too-small';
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
      // On a small screen the picture scrolls sideways in its frame, at a
      // size whose words can be read.
      const frame = document.createElement('div');
      frame.className = 'picture-frame';
      frame.tabIndex = 0;
      frame.setAttribute('role', 'group');
      frame.setAttribute('aria-label', `${caption}; on a small screen it scrolls sideways`);
      frame.append(document.importNode(svg, true));
      box.append(frame);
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
    // The last answer of a search: { status, words, problem, key, url (of
    // its CSV row), thickness (exact texts, an optimal design's), applied }.
    let design = null;
    let applying = false;

    function say(words, problem) {
      panel.status.textContent = words;
      panel.status.classList.toggle('problem', problem);
    }

    // What is wrong with the beam above, from its fields, in words; '' when
    // every field holds a number the analysis takes.
    function beamRefusal() {
      const field = document.querySelector('#beam-form [aria-invalid=true]');
      if (!field) return '';
      const input = module.inputs().find((i) => i.field === field.id);
      const name = input ? input.symbol : field.id;
      const problem = field.dataset.problem;
      if (problem === 'too-large' || problem === 'too-small') return `${name} of the beam above is out of range`;
      if (problem === 'too-long') return `${name} of the beam above is too long to read`;
      return `${name} of the beam above does not hold a number`;
    }

    // The inputs the design's CSV echoes besides L, b and H1 .. H8, as the
    // many-beams panel's rows do (bit i for input i): the page's.
    const givenInputs = () => module.page.given();

    // The problem the panel and the beam above give now: { refusal } in
    // words, or { values } for the module, by name, and their key, which two
    // problems share when they are the same.
    function currentProblem() {
      const beamWords = beamRefusal();
      if (beamWords) return { refusal: beamWords, beam: true };
      // An empty target keeps the beam's own f1: the module takes it from
      // the start (NaN asks for that). An empty count of evaluations is the
      // module's default (0 asks for that).
      const typed = (id) => $(id).value.trim();
      const read = (id, empty) => (typed(id) === '' ? empty : designer.convert(typed(id)));
      const f1 = read('design-f1', NaN);
      const low = read('design-band-low', null);
      const high = read('design-band-high', null);
      const lower = read('design-lower', null);
      const upper = read('design-upper', null);
      const evaluations = read('design-evaluations', 0);
      const stepRatio = read('design-step-ratio', 0);
      const step = read('design-thickness-step', 0);
      const maxAnalyses = read('design-max-analyses', 0);
      const points = read('design-front', 0);
      const deflectionMax = read('design-deflection-max', 0);
      const stressMax = read('design-stress-max', 0);
      // The shop's list, at commas or blanks, each value as the module reads it.
      const shopTexts = typed('design-shop').split(/[\s,]+/).filter((t) => t !== '');
      const shop = shopTexts.map((t) => designer.convert(t));
      const read1 = [f1, low, high, lower, upper, evaluations, stepRatio, step, maxAnalyses, points, deflectionMax,
                     stressMax, ...shop];
      const ids = ['design-f1', 'design-band-low', 'design-band-high', 'design-lower', 'design-upper',
                   'design-evaluations', 'design-step-ratio', 'design-thickness-step', 'design-max-analyses',
                   'design-front', 'design-deflection-max', 'design-stress-max'];
      const what = ['the target f1 is', 'the band is', 'the band is', 'the bounds are', 'the bounds are',
                    'the evaluations of a search are', 'the step ratio is', 'the thickness step is',
                    'the analyses of the whole design are', 'the front\'s points are', 'the deflection limit is',
                    'the stress limit is'];
      const outside = read1.findIndex((v) => typeof v === 'string');
      let refusal = '';
      if (outside >= 0) {
        const value = read1[outside];
        const source = outside < ids.length ? typed(ids[outside]) : shopTexts[outside - ids.length];
        const shown = value === 'too-long' ? `the text of ${new TextEncoder().encode(source).length} bytes` : source;
        refusal = `${outside < ids.length ? what[outside] : 'the shop\'s thicknesses are'} out of range: ${shown} `
          + `${outOfRange[value]}`;
      } else if (f1 === null) refusal = 'the target f1 is not a positive number of hertz';
      else if ((typed('design-band-low') === '') !== (typed('design-band-high') === '')) {
        refusal = 'a band needs both its ends';
      } else if (low !== null && (high === null || low > high)) {
        refusal = 'the band needs two positive numbers of hertz, the lower first';
      } else if (lower === null || upper === null || lower > upper) {
        refusal = 'the bounds need two positive numbers of millimetres, the lower first';
      } else if (evaluations === null) refusal = 'the evaluations of a search are not a positive number';
      else if (stepRatio === null || (stepRatio !== 0 && stepRatio < 1)) {
        refusal = 'the step ratio is not a number of at least 1';
      } else if (shop.includes(null)) refusal = 'the shop\'s thicknesses are not positive numbers of millimetres';
      else if (step === null) refusal = 'the thickness step is not a positive number of millimetres';
      else if (shop.length > 0 && step !== 0) refusal = 'give the shop\'s thicknesses or a step, not both';
      else if (maxAnalyses === null) refusal = 'the analyses of the whole design are not a positive number';
      else if (points === null) refusal = 'the front\'s points are not a positive number';
      else if (deflectionMax === null) refusal = 'the deflection limit is not a positive number of millimetres';
      else if (stressMax === null) refusal = 'the stress limit is not a positive number of MPa';
      if (refusal) return { refusal };
      const values = {
        beam: Array.from(module.values()), given: givenInputs(), material: $('material').value,
        theory: module.page.theory(), f1, low, high, lower,
        upper, evaluations, monotone: panel.monotone.checked, exactly: panel.exactly.checked, stepRatio, shop, step,
        maxAnalyses, points, deflectionMax, stressMax,
      };
      // NaN (an empty target) kept apart from null (no band) in the key.
      const key = JSON.stringify(values, (name, v) => (typeof v === 'number' && !Number.isFinite(v) ? String(v) : v));
      return { values, key };
    }

    // What differs between the problem a design was found for and the
    // current one, in words: "L", "the material and the target f1".
    function changes(then, now) {
      const names = [];
      const inputs = module.inputs();
      // A value moved, or given now and not then (0.0 for 0: the CSV echoes it).
      const moved = (i) => !Object.is(then.beam[i], now.beam[i]) || ((then.given ^ now.given) >> i & 1) === 1;
      const material = then.material !== now.material
        || inputs.some((input, i) => input.group === 'material' && moved(i));
      // What a new material moves with it (its Poisson's ratio) is the material's change.
      inputs.forEach((input, i) => {
        if (input.group !== 'material' && !(material && input.ofMaterial) && moved(i)) names.push(input.symbol);
      });
      if (material) names.push('the material');
      if (then.theory !== now.theory) names.push('the theory');
      if (!Object.is(then.f1, now.f1)) names.push('the target f1');
      if (!Object.is(then.low, now.low) || !Object.is(then.high, now.high)) names.push('the band');
      if (then.lower !== now.lower || then.upper !== now.upper) names.push('the bounds');
      if (then.evaluations !== now.evaluations) names.push('the evaluations of a search');
      if (then.monotone !== now.monotone) names.push('never thicker towards the tip');
      if (then.stepRatio !== now.stepRatio) names.push('the step ratio');
      if (then.shop.join() !== now.shop.join() || then.step !== now.step) names.push('the shop\'s thicknesses');
      if (then.maxAnalyses !== now.maxAnalyses) names.push('the analyses of the whole design');
      if (then.points !== now.points) names.push('the front\'s points');
      if (then.deflectionMax !== now.deflectionMax) names.push('the deflection limit');
      if (then.stressMax !== now.stressMax) names.push('the stress limit');
      if (then.exactly !== now.exactly) names.push('f1 exactly the target');
      if (names.length <= 1) return names.join('');
      return `${names.slice(0, -1).join(', ')} and ${names[names.length - 1]}`;
    }

    // A design belongs to the problem it was found for: when the beam above
    // or the panel's values change, it is out of date (Apply and its
    // download off) until they are the same again.
    function follow() {
      if (design === null) return;
      const now = currentProblem();
      if (applying && now.key) {
        // The design just applied is the beam above now.
        design.key = now.key;
        design.problem = now.values;
      }
      const current = now.key === design.key;
      panel.apply.disabled = !current || design.applied || design.thickness === null;
      // A link that is off has no address either: the keyboard cannot follow it.
      panel.download.setAttribute('aria-disabled', current ? 'false' : 'true');
      if (current) panel.download.href = design.url; else panel.download.removeAttribute('href');
      if (design.frontUrl) {
        panel.frontDownload.setAttribute('aria-disabled', current ? 'false' : 'true');
        if (current) panel.frontDownload.href = design.frontUrl; else panel.frontDownload.removeAttribute('href');
      }
      panel.profile.classList.toggle('stale', !current);
      panel.pictures.classList.toggle('stale', !current);
      section.dataset.design = current ? design.status : 'out-of-date';
      if (current) {
        say(design.words, design.status !== 'optimal');
      } else if (now.refusal) {
        say(`Out of date: ${now.refusal}, and this design was found for the problem as it was. Correct it, then `
            + 'find the lightest profile again.', true);
      } else {
        say(`Out of date: ${changes(design.problem, now.values)} changed since this design was found. Find the `
            + 'lightest profile again for the beam as it is now.', true);
      }
    }
    document.addEventListener('beamvib-update', follow);
    section.addEventListener('input', (event) => { if (event.target.closest('.design-fields')) follow(); });

    function forgetDesign() {
      panel.apply.disabled = true;
      panel.profile.textContent = '';
      panel.profile.classList.remove('stale');
      panel.pictures.replaceChildren();
      panel.pictures.classList.remove('stale');
      if (design !== null) URL.revokeObjectURL(design.url);
      panel.download.removeAttribute('href');
      panel.download.setAttribute('aria-disabled', 'true');
      panel.download.hidden = true;
      if (design !== null && design.frontUrl) URL.revokeObjectURL(design.frontUrl);
      panel.frontDownload.removeAttribute('href');
      panel.frontDownload.hidden = true;
      design = null;
    }

    panel.run.addEventListener('click', () => {
      forgetDesign();
      const now = currentProblem();
      if (now.refusal) {
        say(now.beam ? `The beam above cannot be designed: ${now.refusal}; correct it first.`
          : `No design: ${now.refusal}.`, true);
        section.dataset.design = 'refused';
        return;
      }
      const { beam, f1, low, high, lower, upper, evaluations } = now.values;
      const { stepRatio, shop, step, maxAnalyses, points } = now.values;

      // The module's problem without anything asked yet, then the beam above
      // as the page holds it (L, b, H1 .. H8, E, rho, as converted for its
      // last analysis) and the panel's values.
      const values = designer.problem();
      const at = (name) => designer.at(`problem.${name}`);
      values.set(beam, at('inputs'));
      values[at('given')] = now.values.given;
      values[at('theory')] = now.values.theory;
      values[at('monotone')] = now.values.monotone ? 1 : 0;
      values[at('evaluations')] = evaluations;
      values[at('step-ratio')] = stepRatio;
      values[at('thickness-step')] = step;
      values[at('shop-count')] = shop.length;
      values.set(shop.slice(0, at('starts') - at('shop')), at('shop'));
      values[at('max-analyses')] = maxAnalyses;
      values[at('front-points')] = points;
      values[at('deflection-max')] = now.values.deflectionMax;
      values[at('stress-max')] = now.values.stressMax;
      values.fill(lower, at('lower'), at('lower') + segments.length);
      values.fill(upper, at('upper'), at('upper') + segments.length);
      // f1 at least the target; exactly: at most it too, which the search
      // takes as one equality.
      values[at('limit-count')] = now.values.exactly ? 2 : 1;
      values.set(now.values.exactly ? [1, 1, f1, 1, 0, f1] : [1, 1, f1], at('limits'));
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
      design = { status, problem: now.values, key: now.key, thickness: null, applied: false,
                 url: URL.createObjectURL(new Blob([designer.text('csv')], { type: 'text/csv' })) };
      panel.download.href = design.url;
      panel.download.hidden = false;
      panel.download.setAttribute('aria-disabled', 'false');
      const front = designer.text('front');
      const missed = number('front-missed');
      const frontCaption = `The mass–frequency front: the lightest profile for each f1, with the beam above (the start) `
        + `and the design marked${missed > 0 ? `; ${missed} of its ${points} points are no design and left out` : ''}`;
      if (front) {
        design.frontUrl = URL.createObjectURL(new Blob([front], { type: 'image/svg+xml' }));
        panel.frontDownload.href = design.frontUrl;
        panel.frontDownload.hidden = false;
        panel.frontDownload.setAttribute('aria-disabled', 'false');
      }
      const shopWords = designer.text('shop');
      if (status !== 'optimal') {
        // In words, and no profile: what is no design is never shown as one.
        design.words = `${status === 'infeasible' ? 'Infeasible' : 'Not converged'}: ${designer.text('reason')} `
          + `(${analyses} analyses).${shopWords ? ` The continuous optimum: ${shopWords}.` : ''}`
          + (number('has-profile') === 1 ? ' Its best profile so far is in the CSV download, not applied here.' : '');
        say(design.words, true);
        if (front) panel.pictures.replaceChildren(figure(front, frontCaption));
        return;
      }
      design.thickness = designer.text('thickness').split(',');
      panel.profile.dataset.thickness = design.thickness.join(',');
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
        + (designer.text('load') ? `load     ${designer.text('load')}\n` : '')
        + `active   ${designer.text('active') || 'none'}\n`
        + (Number.isNaN(number('kkt-residual'))
          ? 'check    none: a profile of the shop\'s thicknesses is chosen among them, not by the first-order conditions'
          : `check    first-order (KKT) residual ${number('kkt-residual').toExponential(1)}`)
        + designer.text('standing').split('\n').filter((line) => line !== '')
          .map((line, i) => `\n${i === 0 ? 'limits' : '      '}   ${line}`).join('')
        + (shopWords ? `\nshop     continuous optimum ${shopWords}` : '')
        + (designer.text('model') ? `\nmodel    ${designer.text('model')}; the Timoshenko theory includes them`
          : '');
      const currentSvg = $('picture') && $('picture').querySelector('svg');
      const start = figure(currentSvg ? currentSvg.outerHTML : '', 'The beam above, as the design started from it');
      const best = figure(designer.text('picture'), 'The design');
      panel.pictures.replaceChildren(start, best, ...(front ? [figure(front, frontCaption)] : []));
      panel.apply.disabled = false;
      design.words = `Optimal: ${designer.text('problem')}, found in ${analyses} analyses.`;
      say(design.words, false);
    });

    // The design into the beam's fields; the page analyses it and writes
    // the address, as for any typed change.
    panel.apply.addEventListener('click', () => {
      if (design === null || design.thickness === null || panel.apply.disabled) return;
      segments.forEach((name, s) => { $(name).value = design.thickness[s]; });
      design.applied = true;
      design.words = 'Applied: the beam above is the design now.';
      applying = true;
      try {
        $(segments[7]).dispatchEvent(new Event('input', { bubbles: true }));
      } finally {
        applying = false;
      }
      follow();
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
