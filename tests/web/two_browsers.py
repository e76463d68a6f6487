"""One way to drive the page in Chromium (selenium and chromedriver) and in
Firefox ESR (Marionette, tests/web/marionette.py), so that a test of the
page's behaviour runs in both: the `page` fixture of conftest.py gives one of
these per browser.

A screen 360 CSS pixels wide is Chromium's device emulation; Firefox keeps
its windows at least 500 pixels wide, so there the page runs in a frame 360
pixels wide of a page of the same site (the scripts then run in that frame).
"""

import contextlib
import time

from selenium.webdriver.common.by import By
from selenium.webdriver.common.keys import Keys

from conftest import wait_for

# Selects a field's text and deletes it, as a person would before typing:
# WebDriver's Control (held until the null key) with "a", then Delete.
SELECT_ALL_KEYS = "\ue009a\ue000"
DELETE_KEY = "\ue017"

FIRST_RESULT = "return document.body && document.body.dataset.firstResultMs || null"


class Page:
    """What the tests do with the page; `name` is the browser's."""

    name = ""

    def __init__(self, server):
        self.server = server
        self.width = 1280

    def open(self, query=""):
        """The page of `query`, once it shows its first result."""
        raise NotImplementedError

    def script(self, source, *args):
        raise NotImplementedError

    def async_script(self, source, *args, timeout=120):
        raise NotImplementedError

    def keys(self, element_id, keys):
        raise NotImplementedError

    def reload(self):
        """Reloads the page and waits for its first result."""
        self.script("delete document.body.dataset.firstResultMs; location.reload()")
        self.wait_for_result()

    def wait_for_result(self):
        time.sleep(0.05)
        wait_for(lambda: self.script(FIRST_RESULT), what=f"the first result in {self.name}")

    def type(self, element_id, text):
        """Clears the field and types `text`, key by key (each a command of
        its own: Firefox loses the keys after Delete in the same one)."""
        self.keys(element_id, SELECT_ALL_KEYS)
        self.keys(element_id, DELETE_KEY)
        if text:
            self.keys(element_id, text)

    def paste(self, element_id, text):
        """`text` into the field at once, as a paste or a drop does: one input event."""
        self.script("""
            const field = document.getElementById(arguments[0]);
            field.value = arguments[1];
            field.dispatchEvent(new Event('input', {bubbles: true}));""", element_id, text)

    def clipboard_paste(self, element_id, source):
        """The text of the JavaScript expression `source` pasted into the
        field from the clipboard."""
        raise NotImplementedError

    def click(self, element_id):
        self.script("document.getElementById(arguments[0]).click()", element_id)

    def choose(self, element_id, value):
        self.script("""
            const list = document.getElementById(arguments[0]);
            list.value = arguments[1];
            list.dispatchEvent(new Event('change', {bubbles: true}));""", element_id, value)

    def value(self, element_id):
        return self.script("return document.getElementById(arguments[0]).value", element_id)

    def text(self, element_id):
        return self.script("return document.getElementById(arguments[0]).textContent", element_id)

    def attribute(self, element_id, name):
        return self.script("return document.getElementById(arguments[0]).getAttribute(arguments[1])",
                           element_id, name)

    def query(self):
        return self.script("return location.search")

    def design(self, values, expected=None):
        """Fills the design panel's fields ({id: text}), runs it and returns
        the word the panel ends with (optimal, infeasible, refused, ...)."""
        wait_for(lambda: self.script("return document.getElementById('design').dataset.design || null"),
                 what="the design panel")
        for name, text in values.items():
            self.type(name, text)
        self.script("document.getElementById('design').dataset.design = 'running'")
        self.click("design-run")
        word = wait_for(lambda: (lambda w: w if w != "running" else None)(
            self.script("return document.getElementById('design').dataset.design")), what="the design")
        if expected is not None:
            assert word == expected, self.text("design-status")
        return word

    def audit(self, axe_source):
        """axe-core's violations on the page as it stands: (rule, target) pairs."""
        return self.async_script(axe_source + """
            const done = arguments[arguments.length - 1];
            axe.run(document).then((result) => done(result.violations.flatMap(
                (v) => v.nodes.map((n) => [v.id, n.target.join(' ')]))),
              (error) => done([['axe failed', String(error)]]));""")

    @contextlib.contextmanager
    def at_width(self, width):
        """The pages opened inside show as a screen `width` CSS pixels wide does."""
        self.width = width
        try:
            yield self
        finally:
            self.width = 1280


class ChromiumPage(Page):
    name = "chromium"

    def __init__(self, driver, server):
        super().__init__(server)
        self.driver = driver

    def open(self, query=""):
        if self.width != 1280:
            self.driver.execute_cdp_cmd("Emulation.setDeviceMetricsOverride",
                                        {"width": self.width, "height": 800, "deviceScaleFactor": 2,
                                         "mobile": True})
        else:
            self.driver.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})
            self.driver.set_window_size(1280, 1000)
        self.driver.get(self.server + query)
        self.wait_for_result()

    def script(self, source, *args):
        return self.driver.execute_script(source, *args)

    def async_script(self, source, *args, timeout=120):
        self.driver.set_script_timeout(timeout)
        return self.driver.execute_async_script(source, *args)

    def keys(self, element_id, keys):
        field = self.driver.find_element(By.ID, element_id)
        # selenium's own names for the keys WebDriver numbers.
        field.send_keys(keys.replace("\ue009", Keys.CONTROL).replace("\ue000", Keys.NULL)
                        .replace("\ue017", Keys.DELETE))

    def clipboard_paste(self, element_id, source):
        # Chromium's paste event carries the data it is made with.
        self.script(f"""
            const box = document.getElementById(arguments[0]);
            const data = new DataTransfer();
            data.setData('text/plain', {source});
            box.focus();
            box.dispatchEvent(new ClipboardEvent('paste', {{clipboardData: data, bubbles: true, cancelable: true}}));""",
                    element_id)

    @contextlib.contextmanager
    def at_width(self, width):
        try:
            with super().at_width(width):
                yield self
        finally:
            self.driver.execute_cdp_cmd("Emulation.clearDeviceMetricsOverride", {})


class FirefoxPage(Page):
    name = "firefox"

    def __init__(self, firefox, server):
        super().__init__(server)
        self.firefox = firefox

    def open(self, query=""):
        self.firefox.command("WebDriver:SwitchToFrame", {"id": None})
        if self.width == 1280:
            self.firefox.get(self.server + query)
        else:
            # A page of the same site that is no page of ours (the server's
            # "not found"), holding the page in a frame `width` pixels wide.
            self.firefox.get(self.server + "frame-of-a-small-screen")
            self.firefox.script("""
                const frame = document.createElement('iframe');
                frame.id = 'small-screen';
                frame.title = 'the page on a small screen';
                frame.style.cssText = `width: ${arguments[0]}px; height: 800px; border: 0`;
                frame.src = arguments[1];
                document.body.replaceChildren(frame);""", self.width, "/" + query)
            frame = self.firefox.command("WebDriver:FindElement", {"using": "css selector", "value": "#small-screen"})
            self.firefox.command("WebDriver:SwitchToFrame", {"element": next(iter(frame.values())), "focus": True})
        self.wait_for_result()

    def script(self, source, *args):
        return self.firefox.script(source, *args)

    def async_script(self, source, *args, timeout=120):
        return self.firefox.async_script(source, *args, timeout_ms=timeout * 1000)

    def clipboard_paste(self, element_id, source):
        # Firefox's paste event made by a script carries no data: the text
        # goes to the clipboard (from the browser's own context) and
        # Control-V pastes it.
        self.firefox.command("Marionette:SetContext", {"value": "chrome"})
        try:
            self.firefox.script(f"""
                Cc['@mozilla.org/widget/clipboardhelper;1'].getService(Ci.nsIClipboardHelper).copyString({source});""")
        finally:
            self.firefox.command("Marionette:SetContext", {"value": "content"})
        self.keys(element_id, "\ue009v\ue000")

    def keys(self, element_id, keys):
        element = self.firefox.command("WebDriver:FindElement", {"using": "css selector", "value": f"#{element_id}"})
        self.firefox.command("WebDriver:ElementSendKeys", {"id": next(iter(element.values())), "text": keys})
