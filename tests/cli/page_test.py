"""The service's page in a real browser (headless Chromium through Selenium):
the .picked elements read as the command's summary in either mode, an empty
summary shows the command's note and a way to the reader mode, and refused
texts show their error on the page.

Usage: python3 page_test.py VELMORA_EXECUTABLE SAMPLES_DIR
Exits 77 (skipped) without Chromium, its driver or Selenium. With
VELMORA_PAGE_SCREENSHOT set, saves a screenshot of the page at 360 px wide
there.
"""

import glob
import json
import os
import shutil
import signal
import subprocess
import sys
import tempfile
import unittest

try:
    from selenium import webdriver
    from selenium.webdriver.common.by import By
    from selenium.webdriver.chrome.service import Service
    from selenium.webdriver.support.ui import WebDriverWait
except ImportError:
    sys.exit(77)

VELMORA = sys.argv[1] if len(sys.argv) > 1 else "velmora"
SAMPLES = sys.argv[2] if len(sys.argv) > 2 else "samples"
BODY_LIMIT = 100000
# How long a step of the page may take before the test gives up: a bound
# on a hang, never a wait the test relies on.
PATIENCE = 120
# What the summary box holds until the page shows its answer.
PENDING = "(waiting for the answer)"


def browser_parts():
    chromium = shutil.which("chromium") or shutil.which("chromium-browser")
    driver = shutil.which("chromedriver")
    return chromium, driver


class PageTest(unittest.TestCase):
    @classmethod
    def setUpClass(cls):
        cls.folder = tempfile.mkdtemp(prefix="velmora-page-")
        cls.server = subprocess.Popen(
            [VELMORA, "serve", "--port", "0", "--jobs", "2", "--body-limit", str(BODY_LIMIT)],
            stdout=subprocess.PIPE, stderr=subprocess.DEVNULL)
        line = cls.server.stdout.readline().decode()
        assert line.startswith("velmora: listening on "), line
        cls.url = line.split()[-1]
        chromium, driver = browser_parts()
        options = webdriver.ChromeOptions()
        options.binary_location = chromium
        for flag in ("--headless", "--no-sandbox", "--disable-gpu", "--disable-quic",
                     "--no-first-run", "--disable-background-networking",
                     "--disable-component-update", "--disable-sync",
                     "--disable-dev-shm-usage", "--window-size=360,900",
                     "--user-data-dir=" + os.path.join(cls.folder, "profile")):
            options.add_argument(flag)
        cls.browser = webdriver.Chrome(
            service=Service(driver, log_output=os.path.join(cls.folder, "driver.log")),
            options=options)
        cls.browser.get(cls.url)

    @classmethod
    def tearDownClass(cls):
        cls.browser.quit()
        cls.server.send_signal(signal.SIGTERM)
        cls.server.communicate()
        shutil.rmtree(cls.folder, ignore_errors=True)

    def submit(self, text, sentences=None, reader=False, button="summarize"):
        """Puts `text` in the box, sets the reader mode's switch and presses
        `button`; returns when the page shows a new result or an error."""
        b = self.browser
        b.execute_script(
            "document.getElementById('text').value = arguments[0];"
            "document.getElementById('error').textContent = '';"
            "document.getElementById('result').hidden = true;"
            "if (arguments[1]) document.getElementById('size').value = arguments[1];"
            "document.getElementById('reader').checked = arguments[2];",
            text, sentences, reader)
        self.press(button)

    def press(self, button):
        """Presses `button`; returns when the page shows a new result (its
        summary replaces a mark put there first) or an error."""
        b = self.browser
        b.execute_script("document.getElementById('summary').textContent = arguments[0];",
                         PENDING)
        b.find_element(By.ID, button).click()
        WebDriverWait(b, PATIENCE).until(
            lambda d: d.find_element(By.ID, "error").text
            or (d.find_element(By.ID, "result").is_displayed()
                and d.execute_script("return document.getElementById('summary').textContent")
                != PENDING))

    def picked(self):
        return "".join(self.browser.execute_script(
            "return Array.from(document.querySelectorAll('#document .picked'))"
            ".map((e) => e.textContent);")).replace("\n", "")

    def command(self, *args, text):
        """The command's JSON object for `text` (UTF-8) with `args`."""
        return json.loads(subprocess.run([VELMORA, "summarize", "--json", *args],
                                         input=text.encode("utf-8"), capture_output=True,
                                         check=True).stdout)

    def test_picked_sentences_read_as_the_command_s_summary(self):
        paths = sorted(glob.glob(os.path.join(SAMPLES, "utf8", "*.txt")))
        assert paths
        for path in paths:
            with open(path, encoding="utf-8") as f:
                text = f.read()
            answer = json.loads(subprocess.run([VELMORA, "summarize", "--json", "-n", "3", path],
                                               capture_output=True, check=True).stdout)
            want = answer["summary"]
            self.submit(text, 3)
            assert self.browser.find_element(By.ID, "error").text == "", path
            picked = self.browser.execute_script(
                "return Array.from(document.querySelectorAll('#document .picked'))"
                ".map((e) => e.textContent);")
            assert picked, path
            assert "".join(picked).replace("\n", "") == want, path
            conclusion = self.browser.find_element(By.ID, "conclusion").is_displayed()
            assert conclusion == answer["conclusion"], path
            if not answer["conclusion"]:
                bars = self.browser.find_elements(By.CSS_SELECTOR, "#document .bar")
                chips = self.browser.find_elements(By.CSS_SELECTOR, "#words .chip")
                assert bars and chips, path
            # The keyword chips are the command's keywords, and one lights
            # its occurrences in the document.
            keywords = json.loads(subprocess.run([VELMORA, "keywords", "--json", path],
                                                 capture_output=True, check=True).stdout)
            chips = self.browser.find_elements(By.CSS_SELECTOR, "#keywords .chip")
            assert [c.text for c in chips] == [k["word"] for k in keywords["keywords"]], path
            first = chips[0].text
            chips[0].click()  # the page is drawn again, with the word lit
            marks = self.browser.find_elements(By.CSS_SELECTOR, "#document mark")
            assert marks and all(m.text == first for m in marks), path
        shot = os.environ.get("VELMORA_PAGE_SCREENSHOT")
        if shot:
            with open(paths[-1], encoding="utf-8") as f:
                self.submit(f.read(), 3)
            self.browser.find_element(By.CSS_SELECTOR, "#words .chip").click()
            height = self.browser.execute_script("return document.body.scrollHeight")
            self.browser.set_window_size(360, height + 100)
            self.browser.save_screenshot(shot)

    def test_the_reader_mode_switch_gives_the_command_s_reader_summary(self):
        for path in sorted(glob.glob(os.path.join(SAMPLES, "utf8", "*.txt"))):
            with open(path, encoding="utf-8") as f:
                text = f.read()
            want = self.command("--mode", "reader", "-n", "3", text=text)
            self.submit(text, 3, reader=True)
            assert self.browser.find_element(By.ID, "error").text == "", path
            assert self.picked() == want["summary"], path
            assert not self.browser.find_element(By.ID, "empty").is_displayed(), path

    def test_an_empty_summary_says_why_and_leads_to_the_reader_mode(self):
        # (text, the switch, whether the page offers the reader mode)
        cases = (("今天天气很好，我们去公园散步\n明天下雨", False, True),
                 ("今天天气很好。明天下雨。", False, True),
                 (" ！？ ", True, False))
        for text, reader, offered in cases:
            self.submit(text, 5, reader=reader)
            assert self.browser.find_element(By.ID, "error").text == "", text
            assert self.browser.find_element(By.ID, "summary").text == "", text
            assert self.browser.find_element(By.ID, "empty").is_displayed(), text
            answer = self.command(*(["--mode", "reader"] if reader else []), text=text)
            note = self.browser.find_element(By.ID, "empty-note").text
            assert note == answer["note"], (note, answer)
            button = self.browser.find_element(By.ID, "try-reader")
            assert button.is_displayed() == offered, text
            if not offered:
                continue
            self.press("try-reader")
            want = self.command("--mode", "reader", text=text)
            assert want["summary"], text
            assert self.browser.find_element(By.ID, "reader").is_selected(), text
            assert self.browser.find_element(By.ID, "summary").text == want["summary"], text
            assert not self.browser.find_element(By.ID, "empty").is_displayed(), text
            assert self.picked() == want["summary"], text

    def test_page_fits_a_narrow_screen(self):
        with open(os.path.join(SAMPLES, "utf8", "tea.txt"), encoding="utf-8") as f:
            self.submit(f.read())
        wide = self.browser.execute_script(
            "return document.documentElement.scrollWidth > window.innerWidth")
        assert not wide

    def test_refused_texts_show_their_error(self):
        for text, words in (("", "empty"), (" \n ", "empty"),
                            ("字" * BODY_LIMIT, "413")):
            self.submit(text)
            error = self.browser.find_element(By.ID, "error").text
            assert words in error, (words, error)
            assert not self.browser.find_element(By.ID, "result").is_displayed()


if __name__ == "__main__":
    if not all(browser_parts()):
        sys.exit(77)
    unittest.main(argv=sys.argv[:1], verbosity=2)
