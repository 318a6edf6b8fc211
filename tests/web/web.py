"""Helpers for the page's tests: fpdrv printer with its page, plain HTTP, a headless
Chromium, bounded waits."""
import http.client
import json
import os
import re
import shutil
import subprocess
import sys
import tempfile
import threading
import time

FPDRV = os.environ["FPDRV"]
HERE = os.path.dirname(os.path.abspath(__file__))
CLOCK = "2025-01-25 14:30"
# Generous bounds for a loaded machine, not measurements.
START_TIMEOUT = 10.0
RUN_TIMEOUT = 30.0


def fail(message):
    print("FAIL: " + message, file=sys.stderr)
    sys.exit(1)


def wait_until(what, check, timeout=START_TIMEOUT, interval=0.05):
    deadline = time.monotonic() + timeout
    while True:
        value = check()
        if value:
            return value
        if time.monotonic() > deadline:
            fail("%s did not happen within %.0f s" % (what, timeout))
        time.sleep(interval)


class TempDir:
    def __enter__(self):
        self.path = tempfile.mkdtemp(prefix="fpdrv-web-")
        return self.path

    def __exit__(self, *exc):
        shutil.rmtree(self.path, ignore_errors=True)


class Printer:
    """fpdrv printer on a pseudo-terminal at link, with its page at web ([HOST:]PORT)."""

    def __init__(self, link, web="127.0.0.1:0", extra=()):
        args = [FPDRV, "printer", "--clock", CLOCK, "--pty", "--link", link, "--web", web]
        self.process = subprocess.Popen(args + list(extra), stdin=subprocess.DEVNULL,
                                        stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                                        text=True)
        first = self.process.stdout.readline()
        match = re.search(r"its page is at (http://([^/]+)/)", first)
        if not match:
            self.kill()
            fail("fpdrv printer did not say where its page is: %r %s"
                 % (first, self.process.stderr.read()))
        self.url, self.address = match.group(1), match.group(2)
        # Its output is read all along, so that it never waits on a full pipe.
        self.output = []
        self.reader = threading.Thread(target=lambda: self.output.extend(self.process.stdout),
                                       daemon=True)
        self.reader.start()
        self.host, self.port = self.address.rsplit(":", 1)
        self.port = int(self.port)
        self.link = link

    def kill(self):
        if self.process.poll() is None:
            self.process.terminate()
            try:
                self.process.wait(timeout=START_TIMEOUT)
            except subprocess.TimeoutExpired:
                self.process.kill()
                self.process.wait()


def request(printer, method, path, body=None, headers=None):
    """(status, headers, body text) of one request."""
    connection = http.client.HTTPConnection(printer.host, printer.port, timeout=START_TIMEOUT)
    try:
        connection.request(method, path, body=body, headers=headers or {})
        response = connection.getresponse()
        return response.status, dict(response.getheaders()), response.read().decode()
    finally:
        connection.close()


def post_control(printer, control, headers=None):
    all_headers = {"Content-Type": "application/json"}
    all_headers.update(headers or {})
    return request(printer, "POST", "/api/control", json.dumps(control), all_headers)


def state(printer):
    status, _, body = request(printer, "GET", "/api/state")
    if status != 200:
        fail("GET /api/state answered %d: %s" % (status, body))
    return json.loads(body)


def run_script(link, script, timeout=RUN_TIMEOUT):
    """fpdrv run --tty link on the script's text; its CompletedProcess."""
    try:
        return subprocess.run([FPDRV, "run", "--tty", link, "-"], input=script, text=True,
                              capture_output=True, timeout=timeout)
    except subprocess.TimeoutExpired:
        fail("fpdrv run --tty did not end within %.0f s" % timeout)


def start_script(link, script, folder):
    """fpdrv run --tty link on the script, in the background; its Popen."""
    path = os.path.join(folder, "script.prg")
    with open(path, "w") as file:
        file.write(script)
    return subprocess.Popen([FPDRV, "run", "--tty", link, path], stdin=subprocess.DEVNULL,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)


def browser(profile):
    """A headless Chromium driven by Selenium; fails (never skips) when none starts."""
    try:
        from selenium import webdriver
        from selenium.webdriver.chrome.service import Service
    except ImportError as error:
        fail("python3-selenium is missing (scripts/install-deps installs it): %s" % error)
    options = webdriver.ChromeOptions()
    options.binary_location = shutil.which("chromium") or "/usr/bin/chromium"
    for flag in ["--headless", "--disable-gpu", "--no-first-run",
                 "--disable-background-networking", "--disable-component-update",
                 "--disable-sync", "--user-data-dir=" + profile, "--window-size=1400,1000",
                 "--force-device-scale-factor=1", "--hide-scrollbars",
                 "--font-render-hinting=none", "--disable-dev-shm-usage"]:
        options.add_argument(flag)
    if os.geteuid() == 0:
        options.add_argument("--no-sandbox")  # Chromium's sandbox refuses to run as root
    driver_path = shutil.which("chromedriver") or "/usr/bin/chromedriver"
    try:
        driver = webdriver.Chrome(service=Service(driver_path), options=options)
    except Exception as error:  # the browser itself could not start: say why
        fail("headless Chromium did not start: %s" % error)
    driver.set_page_load_timeout(START_TIMEOUT)
    return driver
