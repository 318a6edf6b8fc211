"""The page in a real browser (headless Chromium): a receipt printed by a program shows on
the roll with its total, as the golden picture within a tolerance; the customer display
shows what CFDSPTEXT sent; a click on "paper out" makes the program's next receipt line
fail with the paper error; the page recovers when the printer starts again."""
import io
import os
import subprocess
import sys

from web import (HERE, Printer, TempDir, browser, fail, run_script, start_script, wait_until,
                 RUN_TIMEOUT)

START = '? CFSTART("", 0, 1, 0, 0, "", "", 0, 0, 0, 0, 0, 0, 0, 0, "")\n'
RECEIPT = START + """? CFDSPTEXT("Dziękujemy", "Zapraszamy ponownie!")
? CFBEGINTIC(0)
? CFLINETICK(101, "Mleko 3,2% 1l", "B", "szt", 349, 2000, -1)
? CFLINETICK(102, "Ser żółty", "B", "kg", 3290, 455, -1)
? CFENDTICKE(0, 0, 42, 3000)
"""
# Opens a receipt, waits while the test clicks, then tries a line.
PAPER = START + """? CFBEGINTIC(0)
.wait 4000
? CFLINETICK(103, "Sok", "A", "szt", 599, 1000, -1), CFERROR()
"""
GOLDEN = os.path.join(HERE, "golden", "receipt.png")
# Differing pixels allowed: fonts are antialiased a little differently from one
# Chromium or FreeType to the next.
TOLERANCE = 0.02


def text_of(driver, element_id):
    return driver.execute_script("return document.getElementById(arguments[0]).textContent",
                                 element_id)


def journal_texts(driver):
    return driver.execute_script(
        "return Array.from(document.querySelectorAll('#journal li')).map(li => li.textContent)")


def compare_with_golden(png):
    from PIL import Image, ImageChops
    shot = Image.open(io.BytesIO(png)).convert("RGB")
    if os.environ.get("FPDRV_UPDATE_GOLDEN"):
        shot.save(GOLDEN)
        return
    if not os.path.exists(GOLDEN):
        fail("no golden picture %s (FPDRV_UPDATE_GOLDEN=1 makes it)" % GOLDEN)
    golden = Image.open(GOLDEN).convert("RGB")
    if abs(shot.size[0] - golden.size[0]) > 2 or abs(shot.size[1] - golden.size[1]) > 2:
        fail("the receipt is %s, the golden one %s" % (shot.size, golden.size))
    shot = shot.crop((0, 0) + golden.size) if shot.size != golden.size else shot
    if shot.size != golden.size:
        shot = shot.resize(golden.size)
    difference = ImageChops.difference(shot, golden).convert("L").point(lambda v: 255 if v > 48 else 0)
    differing = sum(1 for v in difference.getdata() if v)
    share = differing / float(golden.size[0] * golden.size[1])
    if share > TOLERANCE:
        shot.save(os.path.join(os.environ.get("TMPDIR", "/tmp"), "fpdrv-receipt-actual.png"))
        fail("the receipt differs from the golden picture in %.1f%% of its pixels" % (share * 100))


def main():
    with TempDir() as tmp:
        link = os.path.join(tmp, "fp600")
        printer = Printer(link)
        driver = browser(os.path.join(tmp, "profile"))
        try:
            driver.get(printer.url)
            wait_until("the page going live", lambda: text_of(driver, "connection") == "live")
            wait_until("the switches", lambda: driver.find_elements("id", "control-paper-out"))

            # A receipt: its lines and total on the roll, the display's texts.
            done = run_script(link, RECEIPT)
            if done.returncode != 0 or done.stdout.split() != ["0"] * 6:
                fail("the receipt script: %d %r %r" % (done.returncode, done.stdout, done.stderr))
            roll = wait_until("the receipt's total on the roll",
                              lambda: "SUMA PLN" in text_of(driver, "roll") and
                              driver.find_elements("css selector", "#roll .piece.cut"))
            pieces = driver.find_elements("css selector", "#roll .piece")
            receipt = pieces[0].text
            for expected in ["PARAGON FISKALNY", "MLEKO 3,2% 1L", "SER ŻÓŁTY", "SUMA PLN",
                             "21,95", "NR 0001"]:
                if expected not in receipt:
                    fail("the roll lacks %r:\n%s" % (expected, receipt))
            wait_until("the display's text", lambda: text_of(driver, "display-line-1").strip()
                       == "Dziękujemy")
            if text_of(driver, "display-line-2").strip() != "Zapraszamy ponownie!":
                fail("display line 2: %r" % text_of(driver, "display-line-2"))
            compare_with_golden(pieces[0].screenshot_as_png)

            # Paper out, clicked while the program has a receipt open.
            opened = sum(t.endswith("ESC \"!\" receipt open") for t in journal_texts(driver))
            script = start_script(link, PAPER, tmp)
            wait_until("the second receipt opening",
                       lambda: sum(t.endswith("ESC \"!\" receipt open") for t in journal_texts(driver)) > opened,
                       timeout=RUN_TIMEOUT)
            driver.find_element("id", "control-paper-out").click()
            wait_until("the switch applied",
                       lambda: text_of(driver, "control-result") == "applied: paper out")
            if not any(t == "control paper out" for t in journal_texts(driver)):
                fail("the journal does not show the switch: %s" % journal_texts(driver)[:5])
            try:
                out, err = script.communicate(timeout=RUN_TIMEOUT)
            except subprocess.TimeoutExpired:
                script.kill()
                fail("the paper script did not end")
            results = out.split("\n")
            if script.returncode != 0 or results[:2] != ["0", "0"] or \
                    results[2].split()[1:] != ["784"]:
                fail("the line after paper out: %d %r %r\n%s"
                     % (script.returncode, out, err, "".join(printer.output[-40:])))

            # The printer starts again on the same port: the page shows the new one.
            instance = driver.execute_script("return document.body.dataset.instance")
            printer.kill()
            wait_until("the page seeing the printer gone",
                       lambda: text_of(driver, "connection") != "live")
            printer = Printer(link, web="127.0.0.1:%d" % printer.port)
            wait_until("the page back with the new printer", lambda:
                       driver.execute_script("return document.body.dataset.instance") != instance
                       and text_of(driver, "connection") == "live", timeout=RUN_TIMEOUT)
            if text_of(driver, "roll").strip():
                fail("the new printer's roll is not empty: %r" % text_of(driver, "roll"))
        finally:
            driver.quit()
            printer.kill()
    print("ok")


if __name__ == "__main__":
    sys.exit(main())
