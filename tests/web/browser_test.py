#!/usr/bin/python3
"""The browser build in a real browser (scripts/test-web runs this).

Serves dist/web/ on the loopback address, starts Debian's chromium headless
(WebGL 2 through ANGLE on SwiftShader) and drives one page through the
DevTools protocol (python3-websocket):
  - poster frames (?t=T&paused=1&autostart=1) at three times, viewport
    640x360, are WebGL 2 frames that match `tavtool render --shaders` of the
    same package at the same times within a small tolerance;
  - a plain run plays: after a click (the viewer's first gesture) the music
    is pumped from the playback loop and no audio request starves;
  - no shader fails, no WebGL error and no script error reaches the console;
  - a browser without WebGL 2 gets the page's message and no player;
  - a missing package gets the player's own line on the page;
  - an author-written shader with a #version line (fine on the desktop)
    fails in the browser: its compile log is in the log panel, and
    `tavtool check` warns about that line.
Prints PASS/FAIL per check, the measured figures, and "N passed, M failed".
"""
import argparse
import base64
import functools
import http.server
import json
import math
import os
import shutil
import struct
import subprocess
import sys
import tempfile
import threading
import time
import urllib.request
import zlib

import websocket

VIEWPORT = (640, 360)
FRAME_TIMES_S = (3, 10, 17)
# Root-mean-square difference of the poster frames from tavtool's, in percent
# of full scale: the two rasterisers (SwiftShader, llvmpipe) differ at edges
# and in texture filtering by 0.2 to 0.7 %.
FRAME_RMSE_LIMIT_PERCENT = 1.0
MUSIC_PLAY_S = 5.0
MUSIC_MIN_REQUESTS = 10          # 8192-frame requests: about 5.4 a second
PAGE_TIMEOUT_S = 90.0
BROWSER_START_TIMEOUT_S = 30.0

CHROMIUM_FLAGS = [
    "--headless", "--no-sandbox", "--disable-background-networking", "--disable-component-update",
    "--disable-sync", "--no-first-run", "--disable-quic", "--no-default-browser-check",
    "--disable-extensions", "--use-angle=swiftshader", "--enable-unsafe-swiftshader",
    "--remote-debugging-port=0", "--remote-allow-origins=*",
]

# Console text that means the frame or the player went wrong.
BAD_CONSOLE = ("WebGL: ", "GL_INVALID", "GL ERROR", "shader program failed", "Uncaught", "Aborted(")

# A page whose browser has no WebGL 2.
NO_WEBGL2 = """
(() => {
  const get = HTMLCanvasElement.prototype.getContext;
  HTMLCanvasElement.prototype.getContext = function (kind, ...rest) {
    return kind === "webgl2" ? null : get.call(this, kind, ...rest);
  };
})();
"""


# ---- PNG ---------------------------------------------------------------------

def png_rgb(data):
    """(width, height, bytes RGB) of an 8-bit RGB or RGBA, non-interlaced PNG."""
    if data[:8] != b"\x89PNG\r\n\x1a\n":
        raise ValueError("not a PNG")
    at, idat, header = 8, [], None
    while at < len(data):
        length, kind = struct.unpack(">I4s", data[at:at + 8])
        body = data[at + 8:at + 8 + length]
        if kind == b"IHDR":
            header = struct.unpack(">IIBBBBB", body)
        elif kind == b"IDAT":
            idat.append(body)
        at += 12 + length
    width, height, depth, colour, _, _, interlace = header
    if depth != 8 or colour not in (2, 6) or interlace:
        raise ValueError("unsupported PNG (depth %d, colour %d)" % (depth, colour))
    channels = 3 if colour == 2 else 4
    raw = zlib.decompress(b"".join(idat))
    stride = width * channels
    out = bytearray(width * height * 3)
    prev = bytearray(stride)
    for y in range(height):
        kind = raw[y * (stride + 1)]
        line = bytearray(raw[y * (stride + 1) + 1:(y + 1) * (stride + 1)])
        for x in range(stride):
            left = line[x - channels] if x >= channels else 0
            up = prev[x]
            corner = prev[x - channels] if x >= channels else 0
            if kind == 1:
                line[x] = (line[x] + left) & 255
            elif kind == 2:
                line[x] = (line[x] + up) & 255
            elif kind == 3:
                line[x] = (line[x] + ((left + up) >> 1)) & 255
            elif kind == 4:
                p = left + up - corner
                pa, pb, pc = abs(p - left), abs(p - up), abs(p - corner)
                line[x] = (line[x] + (left if pa <= pb and pa <= pc else up if pb <= pc else corner)) & 255
        if channels == 3:
            out[y * width * 3:(y + 1) * width * 3] = line
        else:
            row = out[y * width * 3:(y + 1) * width * 3]
            row[0::3], row[1::3], row[2::3] = line[0::4], line[1::4], line[2::4]
            out[y * width * 3:(y + 1) * width * 3] = row
        prev = line
    return width, height, bytes(out)


def rmse_percent(a, b):
    total = 0
    for x, y in zip(a, b):
        total += (x - y) * (x - y)
    return 100.0 * math.sqrt(total / len(a)) / 255.0


# ---- The server ----------------------------------------------------------------

class QuietHandler(http.server.SimpleHTTPRequestHandler):
    extensions_map = dict(http.server.SimpleHTTPRequestHandler.extensions_map,
                          **{".wasm": "application/wasm", ".js": "text/javascript", ".dpk": "application/octet-stream",
                             ".ogg": "audio/ogg"})

    def log_message(self, *args):
        pass


def serve(folder):
    handler = functools.partial(QuietHandler, directory=folder)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


# ---- The browser -----------------------------------------------------------------

class Browser:
    def __init__(self, chromium):
        self.profile = tempfile.mkdtemp(prefix="tav-chromium-")
        self.process = subprocess.Popen(
            [chromium] + CHROMIUM_FLAGS + ["--user-data-dir=" + self.profile, "about:blank"],
            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True)
        endpoint = None
        deadline = time.time() + BROWSER_START_TIMEOUT_S
        while time.time() < deadline:
            line = self.process.stderr.readline()
            if not line:
                break
            if line.startswith("DevTools listening on "):
                endpoint = line.split(" on ", 1)[1].strip()
                break
        if not endpoint:
            self.close()
            raise RuntimeError("chromium did not start its DevTools endpoint")
        # The rest of chromium's chatter is read and dropped, so its pipe never fills.
        threading.Thread(target=lambda: [None for _ in self.process.stderr], daemon=True).start()
        port = endpoint.split(":")[2].split("/")[0]
        with urllib.request.urlopen("http://127.0.0.1:%s/json/list" % port) as reply:
            pages = [t for t in json.load(reply) if t["type"] == "page"]
        self.socket = websocket.create_connection(pages[0]["webSocketDebuggerUrl"], timeout=PAGE_TIMEOUT_S)
        self.next_id = 0
        self.console = []
        for domain in ("Page", "Runtime", "Log"):
            self.call(domain + ".enable")
        self.call("Emulation.setDeviceMetricsOverride",
                  width=VIEWPORT[0], height=VIEWPORT[1], deviceScaleFactor=1, mobile=False)

    def _event(self, message):
        method, params = message.get("method"), message.get("params", {})
        if method == "Runtime.consoleAPICalled":
            text = " ".join(str(a.get("value", a.get("description", ""))) for a in params.get("args", []))
            self.console.append((params.get("type"), text))
        elif method == "Runtime.exceptionThrown":
            details = params.get("exceptionDetails", {})
            self.console.append(("exception", details.get("exception", {}).get("description", details.get("text"))))
        elif method == "Log.entryAdded":
            entry = params.get("entry", {})
            self.console.append((entry.get("level"), entry.get("text", "")))

    def call(self, method, **params):
        self.next_id += 1
        self.socket.send(json.dumps({"id": self.next_id, "method": method, "params": params}))
        while True:
            message = json.loads(self.socket.recv())
            if message.get("id") == self.next_id:
                if "error" in message:
                    raise RuntimeError("%s: %s" % (method, message["error"]))
                return message.get("result", {})
            self._event(message)

    def evaluate(self, expression):
        result = self.call("Runtime.evaluate", expression=expression, returnByValue=True)
        return result.get("result", {}).get("value")

    def navigate(self, url):
        """Opens `url` by way of an empty page, so that no check reads the page before."""
        for target in ("about:blank", url):
            self.console = []
            self.call("Page.navigate", url=target)
            if not self.wait_for("location.href === %s" % json.dumps(target), timeout=BROWSER_START_TIMEOUT_S):
                raise RuntimeError("the browser did not open " + target)

    def wait_for(self, expression, timeout=PAGE_TIMEOUT_S):
        deadline = time.time() + timeout
        while time.time() < deadline:
            if self.evaluate(expression):
                return True
            time.sleep(0.1)
        return False

    def click(self, x, y):
        for kind in ("mousePressed", "mouseReleased"):
            self.call("Input.dispatchMouseEvent", type=kind, x=x, y=y, button="left", clickCount=1)

    def screenshot(self):
        return base64.b64decode(self.call("Page.captureScreenshot", format="png")["data"])

    def bad_console(self):
        return [t for level, t in self.console if level == "exception" or any(b in t for b in BAD_CONSOLE)]

    def close(self):
        try:
            if hasattr(self, "socket"):
                self.call("Browser.close")
        except Exception:
            pass
        try:
            self.process.wait(timeout=10)
        except subprocess.TimeoutExpired:
            self.process.kill()
            self.process.wait()
        shutil.rmtree(self.profile, ignore_errors=True)


# ---- The checks -------------------------------------------------------------------

class Results:
    def __init__(self):
        self.passed = 0
        self.failed = 0

    def check(self, ok, name, detail=""):
        print("%s %s%s" % ("PASS" if ok else "FAIL", name, (": " + detail) if detail else ""), flush=True)
        if ok:
            self.passed += 1
        else:
            self.failed += 1


def reference_frames(tavtool, package, work):
    prefix = os.path.join(work, "reference")
    times = ",".join(str(t * 100) for t in FRAME_TIMES_S)
    subprocess.run([tavtool, "render", package, "--time", times, "--out", prefix, "--shaders",
                    "--size", "%dx%d" % VIEWPORT], check=True, stdout=subprocess.DEVNULL)
    frames = {}
    for t in FRAME_TIMES_S:
        with open("%s_%06d.png" % (prefix, t * 100), "rb") as f:
            frames[t] = png_rgb(f.read())
    return frames


def check_poster_frames(browser, base, references, results, work):
    for t in FRAME_TIMES_S:
        browser.navigate("%s?t=%d&paused=1&autostart=1&antialias=0" % (base, t))
        shown = browser.wait_for("window.tav && tav.frames >= 2")
        if not shown:
            results.check(False, "poster frame at %d s" % t, "no frame within %d s; log: %s"
                          % (PAGE_TIMEOUT_S, browser.evaluate("window.tav && tav.lines.join(' | ')")))
            continue
        # The frame alone (the log button off), one more frame of the
        # browser's so that the held picture is composited.
        browser.evaluate("document.getElementById('log-toggle').hidden = true")
        browser.call("Runtime.evaluate", awaitPromise=True,
                     expression="new Promise(r => requestAnimationFrame(() => requestAnimationFrame(r)))")
        shot = browser.screenshot()
        with open(os.path.join(work, "browser_%02d.png" % t), "wb") as f:
            f.write(shot)
        width, height, pixels = png_rgb(shot)
        ref_width, ref_height, ref_pixels = references[t]
        if (width, height) != (ref_width, ref_height):
            results.check(False, "poster frame at %d s" % t, "%dx%d, not %dx%d" % (width, height, ref_width, ref_height))
            continue
        rmse = rmse_percent(pixels, ref_pixels)
        results.check(rmse <= FRAME_RMSE_LIMIT_PERCENT, "poster frame at %d s matches tavtool render" % t,
                      "RMSE %.2f %% (limit %.1f %%)" % (rmse, FRAME_RMSE_LIMIT_PERCENT))
        results.check(browser.evaluate("tav.webgl2") is True, "poster frame at %d s drawn with WebGL 2" % t)
        bad = browser.bad_console()
        results.check(not bad, "poster frame at %d s: clean console" % t, " | ".join(bad[:5]))


def check_playback(browser, base, results):
    started = time.time()
    browser.navigate(base + "?autostart=1")
    if not browser.wait_for("window.tav && tav.frames >= 1"):
        results.check(False, "plain run shows frames", " | ".join(browser.evaluate("tav.lines") or []))
        return
    first_frame_ms = browser.evaluate("tav.firstFrameMs")
    print("figure: first demo frame %.0f ms after navigation (load %.1f s here)" % (first_frame_ms,
          time.time() - started), flush=True)
    results.check(browser.evaluate("document.getElementById('note').hidden") is False,
                  "sound waits for the first click, and the page says so")
    browser.click(VIEWPORT[0] // 2, VIEWPORT[1] // 2)
    frames_before = browser.evaluate("tav.frames")
    time.sleep(MUSIC_PLAY_S)
    music = browser.evaluate("tav.music")
    frames = browser.evaluate("tav.frames") - frames_before
    print("figure: %.1f frames a second while playing; music requests %d, starved %d, lowest queue %d bytes"
          % (frames / MUSIC_PLAY_S, music["requests"], music["starved"], music["lowest"]), flush=True)
    results.check(music["requests"] >= MUSIC_MIN_REQUESTS and music["starved"] == 0,
                  "music pumped from the playback loop, no request starved",
                  "%d requests, %d starved" % (music["requests"], music["starved"]))
    results.check(browser.evaluate("document.getElementById('note').hidden") is True,
                  "the sound note goes once the music plays")
    bad = browser.bad_console()
    results.check(not bad, "plain run: clean console", " | ".join(bad[:5]))


def check_without_webgl2(browser, base, results):
    script = browser.call("Page.addScriptToEvaluateOnNewDocument", source=NO_WEBGL2)["identifier"]
    browser.navigate(base + "?autostart=1")
    shown = browser.wait_for("window.tav && tav.message !== ''", timeout=20)
    time.sleep(1.0)   # a player started by mistake would show a frame by now
    message = browser.evaluate("window.tav && tav.message") or ""
    results.check(shown and "no WebGL 2" in message and browser.evaluate("tav.frames") == 0
                  and browser.evaluate("!document.querySelector('script[src=\"tavdemo.js\"]')"),
                  "without WebGL 2 the page says so and starts no player", message)
    browser.call("Page.removeScriptToEvaluateOnNewDocument", identifier=script)


def make_bad_shader_package(tavtool, package, folder):
    """The sample again with a #version line atop its own vertex shader."""
    names = [line.split()[0] for line in subprocess.run(
        [tavtool, "list", package], check=True, capture_output=True, text=True).stdout.splitlines()[1:]]
    stage = os.path.join(folder, "stage")
    os.makedirs(stage)
    files = []
    for name in names:
        compressed = name.endswith(".xmlz")
        out = os.path.join(stage, name[:-1] if compressed else name)
        subprocess.run([tavtool, "extract", package, name, out] + (["--inflate"] if compressed else []), check=True)
        files.append(out)
    demo = os.path.join(stage, "demo.xml")
    with open(demo) as f:
        text = f.read()
    with open(demo, "w") as f:
        f.write(text.replace("<vertex_shader>", "<vertex_shader>#version 110\n", 1))
    subprocess.run([tavtool, "pack", os.path.join(folder, "badshader.dpk")] + files, check=True,
                   stdout=subprocess.DEVNULL)
    return stage


def check_bad_shader(browser, base, tavtool, stage, results):
    checked = subprocess.run([tavtool, "check", stage], capture_output=True, text=True)
    results.check("a #version line" in checked.stdout + checked.stderr,
                  "tavtool check warns about the shader text the browser cannot take")
    browser.navigate(base + "?dpk=badshader.dpk&t=2&paused=1&autostart=1")
    browser.wait_for("window.tav && tav.frames >= 2")
    log = browser.evaluate("document.getElementById('log').textContent") or ""
    alert = browser.evaluate("document.getElementById('log-toggle').classList.contains('alert')")
    results.check("its own shader program failed" in log and "version" in log and alert,
                  "an author-written shader that fails in the browser is shown in the log panel",
                  " | ".join(line for line in log.splitlines() if "shader" in line or "version" in line)[:300])


def check_missing_package(browser, base, results):
    browser.navigate(base + "?dpk=absent.dpk&autostart=1")
    browser.wait_for("window.tav && tav.exited", timeout=PAGE_TIMEOUT_S)
    message = browser.evaluate("window.tav && tav.message") or ""
    visible = browser.evaluate("!document.getElementById('message').hidden")
    results.check(message == "Sux... no dpk file." and visible, "a missing package shows the player's line",
                  repr(message))


def readme_picture(browser, base, path):
    """The page as the README shows it: the controls over a frame of the sample."""
    browser.call("Emulation.setDeviceMetricsOverride", width=960, height=540, deviceScaleFactor=1, mobile=False)
    browser.navigate(base + "?t=10&paused=1&autostart=1")
    browser.wait_for("window.tav && tav.frames >= 2")
    browser.evaluate("document.getElementById('controls').hidden = false;"
                     "document.getElementById('start').disabled = false;"
                     "document.getElementById('note').hidden = true;"
                     "document.getElementById('fullscreen').checked = true;")
    with open(path, "wb") as f:
        f.write(browser.screenshot())
    browser.call("Emulation.setDeviceMetricsOverride",
                 width=VIEWPORT[0], height=VIEWPORT[1], deviceScaleFactor=1, mobile=False)


def main():
    parser = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    parser.add_argument("dist", help="the folder scripts/build-web writes (dist/web)")
    parser.add_argument("--tavtool", required=True, help="the Linux tavtool, for the reference frames")
    parser.add_argument("--chromium", default="chromium")
    parser.add_argument("--keep", help="folder to keep the screenshots and reference frames in")
    parser.add_argument("--readme-picture", help="only write the README's picture of the page to this PNG")
    args = parser.parse_args()

    if args.readme_picture:
        server = serve(args.dist)
        browser = Browser(args.chromium)
        try:
            readme_picture(browser, "http://127.0.0.1:%d/" % server.server_address[1], args.readme_picture)
        finally:
            browser.close()
            server.shutdown()
        return 0

    work = args.keep or tempfile.mkdtemp(prefix="tav-web-test-")
    os.makedirs(work, exist_ok=True)
    results = Results()
    references = reference_frames(args.tavtool, os.path.join(args.dist, "sample.dpk"), work)
    # The served folder: dist/web's files and the test's own package beside them.
    served = os.path.join(work, "served")
    os.makedirs(served)
    for name in os.listdir(args.dist):
        os.symlink(os.path.abspath(os.path.join(args.dist, name)), os.path.join(served, name))
    stage = make_bad_shader_package(args.tavtool, os.path.join(args.dist, "sample.dpk"), served)
    server = serve(served)
    base = "http://127.0.0.1:%d/" % server.server_address[1]
    browser = Browser(args.chromium)
    try:
        check_poster_frames(browser, base, references, results, work)
        check_playback(browser, base, results)
        check_without_webgl2(browser, base, results)
        check_missing_package(browser, base, results)
        check_bad_shader(browser, base, args.tavtool, stage, results)
    finally:
        browser.close()
        server.shutdown()
        if not args.keep:
            shutil.rmtree(work, ignore_errors=True)
    print("web: %d passed, %d failed" % (results.passed, results.failed))
    return 0 if results.failed == 0 and results.passed > 0 else 1


if __name__ == "__main__":
    sys.exit(main())
