"""Firefox ESR driven through its own remote protocol, Marionette: Debian
packages no geckodriver, and Marionette needs nothing but the browser.
Firefox started with --marionette listens on a port of 127.0.0.1 (the pref
marionette.port); each message is its JSON length, a colon and the JSON:
a command [0, id, name, parameters] and its answer [1, id, error, result].
Only the few commands the page's tests use are here."""

import json
import os
import shutil
import socket
import subprocess
import tempfile
import time


class MarionetteError(Exception):
    pass


def free_port():
    with socket.socket() as probe:
        probe.bind(("127.0.0.1", 0))
        return probe.getsockname()[1]


class Firefox:
    def __init__(self, binary, width=1200, height=1000):
        self.profile = tempfile.mkdtemp(prefix="beamvib-page-firefox-")
        self.port = free_port()
        with open(os.path.join(self.profile, "user.js"), "w") as prefs:
            for name, value in (("marionette.port", self.port), ("browser.shell.checkDefaultBrowser", False),
                                ("datareporting.policy.dataSubmissionEnabled", False),
                                ("toolkit.telemetry.reportingpolicy.firstRun", False),
                                ("browser.startup.homepage_override.mstone", "ignore"),
                                ("app.update.enabled", False), ("network.proxy.type", 0)):
                prefs.write(f"user_pref({json.dumps(name)}, {json.dumps(value)});\n")
        self.process = subprocess.Popen(
            [binary, "--headless", "--marionette", "-remote-allow-system-access", "--no-remote", "--profile", self.profile,
             f"--width={width}", f"--height={height}", "about:blank"],
            stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL, env={**os.environ, "MOZ_HEADLESS": "1"})
        self.next_id = 0
        self.connection = self.connect()
        self.buffer = b""
        self.receive()  # the greeting: {"applicationType": "gecko", "marionetteProtocol": 3}
        self.command("WebDriver:NewSession", {"capabilities": {"alwaysMatch": {"acceptInsecureCerts": True}}})

    def connect(self, timeout=60.0):
        end = time.monotonic() + timeout
        while True:
            try:
                return socket.create_connection(("127.0.0.1", self.port), timeout=300)
            except OSError:
                if time.monotonic() > end or self.process.poll() is not None:
                    raise MarionetteError("Firefox did not open its Marionette port")
                time.sleep(0.2)

    def receive(self):
        while b":" not in self.buffer:
            self.buffer += self.read()
        length, _, rest = self.buffer.partition(b":")
        size = int(length)
        while len(rest) < size:
            rest += self.read()
        self.buffer = rest[size:]
        return json.loads(rest[:size])

    def read(self):
        chunk = self.connection.recv(1 << 16)
        if not chunk:
            raise MarionetteError("Firefox closed the connection")
        return chunk

    def command(self, name, parameters=None):
        self.next_id += 1
        body = json.dumps([0, self.next_id, name, parameters or {}]).encode()
        self.connection.sendall(str(len(body)).encode() + b":" + body)
        while True:
            kind, answer_id, error, result = self.receive()
            if kind == 1 and answer_id == self.next_id:
                break
        if error:
            raise MarionetteError(f"{name}: {error.get('error')}: {error.get('message')}")
        return result.get("value") if isinstance(result, dict) and "value" in result else result

    def get(self, url):
        self.command("WebDriver:Navigate", {"url": url})

    def script(self, source, *args):
        return self.command("WebDriver:ExecuteScript", {"script": source, "args": list(args)})

    def async_script(self, source, *args, timeout_ms=300000):
        self.command("WebDriver:SetTimeouts", {"script": timeout_ms})
        return self.command("WebDriver:ExecuteAsyncScript", {"script": source, "args": list(args)})

    def type_into(self, css, text):
        """Clears the field and types `text` into it, key by key."""
        element = self.command("WebDriver:FindElement", {"using": "css selector", "value": css})
        element_id = next(iter(element.values()))
        self.command("WebDriver:ElementClear", {"id": element_id})
        if text:
            self.command("WebDriver:ElementSendKeys", {"id": element_id, "text": text})

    def quit(self):
        try:
            self.command("Marionette:Quit", {"flags": ["eForceQuit"]})
        except (MarionetteError, OSError):
            pass
        try:
            self.process.wait(timeout=30)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        self.connection.close()
        shutil.rmtree(self.profile, ignore_errors=True)
