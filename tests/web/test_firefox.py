"""The page in Firefox ESR, where Debian's firefox-esr is installed, driven
through Marionette (tests/web/marionette.py): the example, typing, a broken
beam and a batch of 10 000 lines, each against the executables."""

from conftest import wait_for
from test_page import EXAMPLE, EXAMPLE_QUERY, batch_input, batch_rows, bits, console_frequency_lines


def open_page(firefox, server, query=""):
    firefox.get(server + query)
    wait_for(lambda: firefox.script("return document.body.dataset.firstResultMs || null"), what="the first result")


def exact_values(firefox):
    return firefox.script("return [...document.querySelectorAll('#frequencies td[data-hz]')].map(c => c.dataset.hz)")


def module_text(firefox, which):
    return firefox.script("return window.beamvib.text(arguments[0])", which)


def test_example_beam_equals_the_executables(firefox, server, executables, tmp_path):
    open_page(firefox, server)
    assert firefox.script("return location.search") == EXAMPLE_QUERY
    console, csv, svg = executables.run_beamvib(tmp_path, b"1000 50\n12 12 10.5 10 8.25 8 6 5\n")
    assert firefox.script("return document.getElementById('console').textContent") == \
        "\n".join(console_frequency_lines(console))
    assert [bits(v) for v in exact_values(firefox)] == [bits(v) for v in batch_rows(executables, tmp_path, [EXAMPLE])[0]]
    assert module_text(firefox, 0) == csv.decode("ascii")
    assert module_text(firefox, 1) == svg.decode("utf-8")


def test_typing_updates_the_result_and_the_address(firefox, server, executables, tmp_path):
    open_page(firefox, server)
    firefox.type_into("#H3", "9.75")
    typed = EXAMPLE.copy()
    typed[4] = "9.75"
    assert firefox.script("return location.search") == "?L=1000&b=50&H=12,12,9.75,10,8.25,8,6,5"
    assert [bits(v) for v in exact_values(firefox)] == [bits(v) for v in batch_rows(executables, tmp_path, [typed])[0]]
    firefox.type_into("#H2", "12x")
    assert "“12x” is not a number" in firefox.script("return document.getElementById('H2-message').textContent")


def test_a_broken_beam_is_no_result(firefox, server):
    open_page(firefox, server)
    firefox.type_into("#H5", "0")
    assert firefox.script("return document.getElementById('status').textContent").startswith("Broken beam: H5 is 0 mm")
    assert exact_values(firefox) == []
    assert firefox.script("return document.querySelectorAll('#picture svg .mode-curve').length") == 0
    assert firefox.script("return document.getElementById('picture').textContent").count("no result") == 3


def test_a_batch_of_10000_lines_equals_the_batch(firefox, server, executables, tmp_path):
    source = tmp_path / "study.csv"
    source.write_bytes(batch_input(10_000))
    expected = executables.run_batch(source)
    open_page(firefox, server)
    firefox.script("""
        const box = document.getElementById('batch-input');
        box.value = arguments[0];
        box.dispatchEvent(new Event('input'));
        document.getElementById('batch-run').click();""", source.read_text())
    wait_for(lambda: firefox.script("return document.body.dataset.batch") == "done", timeout=300, what="the rows")
    # The bytes behind the download link, fetched from its object URL.
    rows = firefox.async_script("""
        const done = arguments[arguments.length - 1];
        const link = document.getElementById('batch-download');
        link.addEventListener('click', (event) => event.preventDefault(), { once: true });
        link.click();
        fetch(link.href).then((r) => r.text()).then(done, (e) => done('failed: ' + e));""")
    assert rows.encode("ascii") == expected
