#!/usr/bin/python3
"""The browser build in a real browser (scripts/test-web runs this).

Serves dist/web/ on the loopback address, starts Debian's chromium headless
(WebGL 2 through ANGLE on SwiftShader) and drives one page through the
DevTools protocol (python3-websocket):
  - poster frames (?t=T&paused=1&autostart=1) at three times, viewport
    640x360, are WebGL 2 frames that match `tavtool render --shaders` of the
    same package at the same times within a small tolerance;
  - a plain run plays the showcase, the page's default: after a click (the viewer's first gesture) the music
    is pumped from the playback loop and no audio request starves;
  - no shader fails, no WebGL error and no script error reaches the console;
  - the page loads the player's files of its own build (tavdemo.VERSION-HASH
    .js and .wasm), never an older pair beside them;
  - a browser without WebGL 2 gets the page's message and the player never
    runs (the check asks a worker first, else the page's own canvas);
  - the player reports failures through the page's hook: a missing package
    or a file that is not one stops the run with the player's own line on
    the page; a missing music file: the demo plays silently, the player's
    line is in the log panel and no message covers the page;
  - the music is asked for while the package loads, at the player's places
    in their order, and plays from beside the package or from music/ there;
  - ?dpk= takes any file name in the page's folder or below it (a package
    named without "dpk", in a subfolder, with its music beside it); a name
    that reaches outside (absolute, "..", a scheme, another host) is refused
    before anything is fetched;
  - an author-written shader with a #version line (fine on the desktop)
    fails in the browser: its compile log is in the log panel, and
    `tavtool check` warns about that line.
Prints PASS/FAIL per check, the measured figures, and "N passed, M failed".

With --first-frame N it only measures: N runs of the native player (from
exec to the first demo frame's swap, seen by an LD_PRELOAD shim, on its own
virtual screen of the page's size) interleaved with N page loads (from
navigation to the first demo frame, with the browser's cache and without),
and prints the medians.
"""
import argparse
import base64
import functools
import http.server
import json
import math
import os
import re
import shutil
import statistics
import struct
import subprocess
import sys
import tempfile
import threading
import time
import urllib.parse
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
SILENT_RUN_FRAMES = 10           # frames a run without its music must show
PAGE_TIMEOUT_S = 90.0
SETTLE_S = 2.0                   # between measured runs
BROWSER_START_TIMEOUT_S = 30.0

CHROMIUM_FLAGS = [
    "--headless", "--no-sandbox", "--disable-background-networking", "--disable-component-update",
    "--disable-sync", "--no-first-run", "--disable-quic", "--no-default-browser-check",
    "--disable-extensions", "--use-angle=swiftshader", "--enable-unsafe-swiftshader",
    "--remote-debugging-port=0", "--remote-allow-origins=*",
]

# Console text that means the frame or the player went wrong.
BAD_CONSOLE = ("WebGL: ", "GL_INVALID", "GL ERROR", "shader program failed", "Uncaught", "Aborted(")

# A page whose canvases make no WebGL 2 context.
NO_WEBGL2 = """
(() => {
  const get = HTMLCanvasElement.prototype.getContext;
  HTMLCanvasElement.prototype.getContext = function (kind, ...rest) {
    return kind === "webgl2" ? null : get.call(this, kind, ...rest);
  };
})();
"""
# The page asks a worker first (an OffscreenCanvas), which a page script
# cannot reach: these take the worker's way away, so that the page asks its
# own canvas.
NO_OFFSCREEN_CANVAS = "delete window.OffscreenCanvas;"
WORKERS_REFUSED = "window.Worker = function () { throw new DOMException('refused', 'SecurityError'); };"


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
    requests = []   # every path asked for, in order (list.append is atomic)

    def log_message(self, *args):
        pass

    def log_request(self, code="-", size="-"):
        QuietHandler.requests.append(self.path)


def serve(folder):
    handler = functools.partial(QuietHandler, directory=folder)
    server = http.server.ThreadingHTTPServer(("127.0.0.1", 0), handler)
    threading.Thread(target=server.serve_forever, daemon=True).start()
    return server


# ---- The browser -----------------------------------------------------------------

class Browser:
    def __init__(self, chromium):
        self.profile = tempfile.mkdtemp(prefix="tav-chromium-")
        env = {k: v for k, v in os.environ.items() if k not in ("DISPLAY", "WAYLAND_DISPLAY")}   # headless
        self.process = subprocess.Popen(
            [chromium] + CHROMIUM_FLAGS + ["--user-data-dir=" + self.profile, "about:blank"],
            stdout=subprocess.DEVNULL, stderr=subprocess.PIPE, text=True, env=env)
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
        browser.navigate("%s?dpk=sample.dpk&t=%d&paused=1&autostart=1&antialias=0" % (base, t))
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


def check_music_asked(browser, results, name, folder, found, music="sample.ogg"):
    """The music asked for while the package loads, at the player's places in order; `found` the one written."""
    figures = browser.evaluate("({main: tav.mainMs, asked: tav.musicAskedMs, here: tav.musicMs, "
                               "wait: tav.musicWaitMs, first: tav.firstFrameMs, places: tav.musicPlaces, "
                               "path: tav.musicPath})")
    places = [folder + music, folder + "music/" + music]
    results.check(figures["places"] == places and figures["path"] == found,
                  "%s: the music asked for at the player's places in order, found at %s" % (name, found),
                  "asked %s, written %s" % (figures["places"], figures["path"]))
    # Asked for while the demo loads (the document names the music near its
    # start), not when the music starts after the loading (the player's wait).
    early = figures["asked"] is not None and figures["wait"] is not None and figures["asked"] < figures["wait"]
    results.check(early, "%s: the music asked for while the package loads" % name,
                  "ms from navigation: main %s, music asked %s, written %s, loading done (the player waits) %s, "
                  "first frame %s" % tuple(None if figures[k] is None else round(figures[k])
                                           for k in ("main", "asked", "here", "wait", "first")))


def check_playback(browser, base, results):
    """A plain run plays the page's own package, the showcase."""
    started = time.time()
    browser.navigate(base + "?autostart=1")
    if not browser.wait_for("window.tav && tav.frames >= 1"):
        results.check(False, "plain run shows frames", " | ".join(browser.evaluate("tav.lines") or []))
        return
    first_frame_ms = browser.evaluate("tav.firstFrameMs")
    print("figure: first demo frame %.0f ms after navigation (load %.1f s here)" % (first_frame_ms,
          time.time() - started), flush=True)
    found = browser.evaluate("tav.lines.includes('Found showcase.dpk.')")
    results.check(found, "a plain run plays the showcase", " | ".join(browser.evaluate("tav.lines")[:8]))
    check_music_asked(browser, results, "plain run", "", "showcase.ogg", "showcase.ogg")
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
    """The WebGL 2 check: asked on the page's canvas when a worker cannot
    answer; without WebGL 2 the page says so and never runs the player."""
    for name, sources, plays in (
            ("no OffscreenCanvas, WebGL 2 on the page's canvas", [NO_OFFSCREEN_CANVAS], True),
            ("no OffscreenCanvas, no WebGL 2", [NO_OFFSCREEN_CANVAS, NO_WEBGL2], False),
            ("workers refused, no WebGL 2", [WORKERS_REFUSED, NO_WEBGL2], False)):
        scripts = [browser.call("Page.addScriptToEvaluateOnNewDocument", source=source)["identifier"]
                   for source in sources]
        browser.navigate(base + "?dpk=sample.dpk&t=3&paused=1&autostart=1")
        if plays:
            ok = browser.wait_for("window.tav && tav.frames >= 1") and browser.evaluate("tav.message") == ""
            detail = "frames %s, message %r" % (browser.evaluate("tav.frames"), browser.evaluate("tav.message"))
        else:
            shown = browser.wait_for("window.tav && tav.message !== ''", timeout=20)
            time.sleep(1.0)   # a player started by mistake would show a frame by now
            message = browser.evaluate("window.tav && tav.message") or ""
            ok = (shown and "no WebGL 2" in message and browser.evaluate("tav.frames") == 0
                  and browser.evaluate("tav.mainMs") is None)
            detail = message
        results.check(ok, "%s: %s" % (name, "the player runs" if plays else "the page says so and never runs "
                                      "the player"), detail)
        for script in scripts:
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
    shader_failures = [f for f in browser.evaluate("tav.failures") or [] if f["kind"] == "shader"]
    results.check("its own shader program failed" in log and "version" in log and alert and shader_failures
                  and not any(f["stops"] for f in shader_failures) and browser.evaluate("tav.message") == "",
                  "an author-written shader that fails in the browser is shown in the log panel",
                  " | ".join(line for line in log.splitlines() if "shader" in line or "version" in line)[:300])


def check_stopping_failures(browser, base, results):
    """Failures that stop the run: the player's line through the hook, kept on the page."""
    for name, dpk, line in (("a missing package", "absent.dpk", "Sux... no dpk file."),
                            ("a file that is not a package", "notes.txt", "Cannot open dpk file.")):
        browser.navigate(base + "?dpk=%s&autostart=1" % dpk)
        browser.wait_for("window.tav && tav.exited", timeout=PAGE_TIMEOUT_S)
        message = browser.evaluate("window.tav && tav.message") or ""
        visible = browser.evaluate("!document.getElementById('message').hidden")
        failures = browser.evaluate("tav.failures")
        note = browser.evaluate("document.getElementById('note').hidden")
        results.check(message == line and visible and note
                      and failures == [{"kind": "package", "stops": True, "line": line}],
                      "%s stops the run with the player's line on the page" % name,
                      "message %r, failures %s" % (message, failures))


def check_player_files(browser, base, dist, results):
    """The page loads the .js and .wasm of its own build, not an older pair beside them."""
    browser.navigate(base + "?dpk=sample.dpk&t=3&paused=1&autostart=1")
    browser.wait_for("window.tav && tav.frames >= 1")
    player = browser.evaluate("window.tav && tav.player") or ""
    named = re.fullmatch(r"tavdemo\.[0-9]+(\.[0-9]+)*-[0-9a-f]{12}", player) is not None
    present = all(os.path.isfile(os.path.join(dist, player + ext)) for ext in (".js", ".wasm"))
    results.check(named and present, "the player's files carry the version and a hash of both",
                  "%r; in %s: %s" % (player, dist, sorted(n for n in os.listdir(dist) if n.startswith("tavdemo"))))
    # What the page loaded, from the browser's cache or not.
    loaded = browser.evaluate("performance.getEntriesByType('resource').map(e => e.name)") or []
    asked = sorted(set(url.split("?")[0].rsplit("/", 1)[-1] for url in loaded if "tavdemo" in url))
    results.check(asked == sorted([player + ".js", player + ".wasm"]),
                  "the page loads the .js and .wasm of its own build (an older pair lies beside them)",
                  "asked for %s" % asked)


def check_missing_music(browser, base, results):
    """The sample from a folder without its music (served/nomusic)."""
    browser.navigate(base + "nomusic/?dpk=sample.dpk&autostart=1")
    shown = browser.wait_for("window.tav && tav.frames >= %d" % SILENT_RUN_FRAMES)
    frames = browser.evaluate("tav.frames")
    time.sleep(1.0)
    playing = browser.evaluate("tav.frames") > frames and not browser.evaluate("tav.exited")
    log = browser.evaluate("document.getElementById('log').textContent") or ""
    line = "Error: cannot open sample.ogg!"
    failures = browser.evaluate("tav.failures")
    alert = browser.evaluate("document.getElementById('log-toggle').classList.contains('alert')")
    quiet = browser.evaluate("tav.message === '' && document.getElementById('message').hidden")
    no_sound_note = browser.evaluate("document.getElementById('note').hidden")
    results.check(shown and playing and line in log.splitlines() and alert and quiet and no_sound_note
                  and failures == [{"kind": "music", "stops": False, "line": line}],
                  "a missing music file: the demo plays silently, its line in the log panel, no message",
                  "frames %s, playing %s, failures %s, message %r, sound note hidden %s"
                  % (frames, playing, failures, browser.evaluate("tav.message"), no_sound_note))
    check_music_asked(browser, results, "a missing music file", "", None)


def check_music_folder(browser, base, results):
    """The sample with its music in music/ (served/musicdir): found and played."""
    browser.navigate(base + "musicdir/?dpk=sample.dpk&autostart=1")
    shown = browser.wait_for("window.tav && tav.frames >= 1")
    browser.click(VIEWPORT[0] // 2, VIEWPORT[1] // 2)
    playing = shown and browser.wait_for("tav.music.requests > 0", timeout=20)
    failures = browser.evaluate("tav.failures")
    results.check(playing and not failures, "music in music/ beside the page plays",
                  "requests %s, failures %s" % (browser.evaluate("tav.music.requests"), failures))
    check_music_asked(browser, results, "music in music/", "", "music/sample.ogg")


def check_any_package_name(browser, base, results):
    """A package named without "dpk", in a subfolder with a space, its music beside it there."""
    name = "my demos/Sample demo.pak"
    browser.navigate(base + "?" + urllib.parse.urlencode({"dpk": name, "autostart": "1"}))
    shown = browser.wait_for("window.tav && tav.frames >= 1")
    browser.click(VIEWPORT[0] // 2, VIEWPORT[1] // 2)
    playing = shown and browser.wait_for("tav.music.requests > 0", timeout=20)
    lines = browser.evaluate("tav.lines") or []
    failures = browser.evaluate("tav.failures")
    results.check(playing and "Found %s." % name in lines and not failures,
                  "a package named without \"dpk\" in a subfolder plays with its music",
                  "music requests %s, failures %s, lines %s"
                  % (browser.evaluate("tav.music.requests"), failures, lines[:4]))
    check_music_asked(browser, results, "a package in a subfolder", "my demos/", "my demos/sample.ogg")


def check_hostile_names(browser, base, port, results):
    """Names that would reach outside the page's folder (served/nomusic/, whose
    parent holds sample.dpk): refused before anything is fetched."""
    hostile = ["../sample.dpk", "/sample.dpk", "//127.0.0.1:%d/sample.dpk" % port,
               "http://127.0.0.1:%d/sample.dpk" % port, "sub/../../sample.dpk", "..\\sample.dpk",
               "./../sample.dpk", "C:\\sample.dpk", "data:application/octet-stream;base64,RFAB", "sample.dpk\n",
               "javascript:alert(1)", "%2e%2e/sample.dpk\u0000"]
    for name in hostile:
        del QuietHandler.requests[:]
        browser.navigate(base + "nomusic/?" + urllib.parse.urlencode({"dpk": name, "autostart": "1"}))
        browser.wait_for("window.tav && tav.message !== ''", timeout=20)
        time.sleep(0.3)   # a fetch made by mistake would have reached the server by now
        message = browser.evaluate("window.tav && tav.message") or ""
        # What reached the server, and what the page loaded (from the browser's cache or not).
        loaded = browser.evaluate("performance.getEntriesByType('resource').map(e => e.name)") or []
        outside = [p for p in QuietHandler.requests if not p.startswith("/nomusic/")]
        fetched = [p for p in QuietHandler.requests + loaded
                   if any(word in urllib.parse.urlsplit(p).path for word in (".dpk", "tavdemo"))]
        results.check("is not a file in this page's folder" in message and not outside and not fetched
                      and browser.evaluate("tav.frames") == 0,
                      "dpk=%r is refused before anything is fetched" % name,
                      "message %r, requests %s" % (message, QuietHandler.requests))
    # Names that only look odd stay inside: asked for in the page's folder.
    for name in ("%2e%2e/sample.dpk", "a?b#c.dpk"):
        del QuietHandler.requests[:]
        browser.navigate(base + "nomusic/?" + urllib.parse.urlencode({"dpk": name, "autostart": "1"}))
        browser.wait_for("window.tav && tav.exited", timeout=PAGE_TIMEOUT_S)
        outside = [p for p in QuietHandler.requests if not p.startswith("/nomusic/")]
        results.check(not outside and browser.evaluate("tav.message") == "Sux... no dpk file.",
                      "dpk=%r is asked for inside the page's folder" % name,
                      "requests %s, message %r" % (QuietHandler.requests, browser.evaluate("tav.message")))


# ---- First frame: the browser against the native player ---------------------------

# Interposed on the native player's SDL calls: the first swap after the music
# device opened (music_start_at, right before the playback loop) is the first
# demo frame's; its CLOCK_MONOTONIC time goes to $TAV_FIRST_FRAME_FILE and the
# run ends there.
FIRST_FRAME_SHIM = r"""
#define _GNU_SOURCE
#include <dlfcn.h>
#include <stdio.h>
#include <stdlib.h>
#include <time.h>
#include <unistd.h>
static int audio_opened;
int SDL_OpenAudio(void* desired, void* obtained) {
    int (*real)(void*, void*) = (int (*)(void*, void*))dlsym(RTLD_NEXT, "SDL_OpenAudio");
    audio_opened = 1;
    return real(desired, obtained);
}
void SDL_GL_SwapWindow(void* window) {
    static void (*real)(void*);
    if (!real) real = (void (*)(void*))dlsym(RTLD_NEXT, "SDL_GL_SwapWindow");
    real(window);
    if (!audio_opened) return;
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    FILE* out = fopen(getenv("TAV_FIRST_FRAME_FILE"), "w");
    if (out) { fprintf(out, "%ld.%09ld\n", (long)now.tv_sec, now.tv_nsec); fclose(out); }
    _exit(0);
}
"""


class VirtualScreen:
    """An Xvfb of the page's size for the native player alone: chromium runs
    without a display, as in the tests (a chromium on the player's display
    made its next page's WebGL start take seconds longer)."""

    def __init__(self):
        read, write = os.pipe()
        self.process = subprocess.Popen(
            ["Xvfb", "-displayfd", str(write), "-screen", "0", "%dx%dx24" % VIEWPORT, "-nolisten", "tcp"],
            pass_fds=(write,), stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(write)
        with os.fdopen(read) as pipe:
            self.display = ":" + pipe.readline().strip()

    def close(self):
        self.process.terminate()
        self.process.wait()


def native_first_frame_s(tavdemo, folder, shim, work, display):
    """Seconds from exec to the native player's first demo frame on screen."""
    stamp = os.path.join(work, "first_frame")
    if os.path.exists(stamp):
        os.remove(stamp)
    env = dict(os.environ, DISPLAY=display, TAVDEMO_AUTOSTART="1", SDL_AUDIODRIVER="dummy", LD_PRELOAD=shim,
               TAV_FIRST_FRAME_FILE=stamp)
    started = time.monotonic()   # CLOCK_MONOTONIC, as the shim's
    subprocess.run([os.path.abspath(tavdemo), "sample.dpk"], cwd=folder, env=env, stdout=subprocess.DEVNULL, timeout=120)
    with open(stamp) as f:
        return float(f.read()) - started


def browser_first_frame(browser, base, cold):
    """The page's figures (ms from navigation) of one autostarted run."""
    browser.call("Network.setCacheDisabled", cacheDisabled=cold)
    browser.navigate(base + "?dpk=sample.dpk&autostart=1")
    if not browser.wait_for("window.tav && tav.firstFrameMs !== null"):
        raise RuntimeError("no first frame: " + " | ".join(browser.evaluate("tav.lines") or []))
    figures = browser.evaluate("({check: tav.checkMs, runtime: tav.runtimeMs, package: tav.packageMs, "
                               "main: tav.mainMs, musicAsked: tav.musicAskedMs, music: tav.musicMs, "
                               "first: tav.firstFrameMs})")
    # The demo stopped at once, and a pause before the next run: left playing,
    # or followed at once by the next page, its frames and its teardown kept
    # chromium's GPU side busy well into the next page's start.
    browser.navigate("about:blank")
    time.sleep(SETTLE_S)
    return figures


def measure_first_frame(args, runs):
    """Native and browser runs interleaved (native, page with the browser's
    cache, page without it), then the medians."""
    work = tempfile.mkdtemp(prefix="tav-first-frame-")
    shim = os.path.join(work, "first_frame_shim.so")
    subprocess.run(["cc", "-shared", "-fPIC", "-O2", "-x", "c", "-", "-o", shim, "-ldl"],
                   input=FIRST_FRAME_SHIM, text=True, check=True)
    folder = os.path.join(work, "native")
    os.makedirs(folder)
    for name in ("sample.dpk", "sample.ogg"):
        os.symlink(os.path.abspath(os.path.join(args.dist, name)), os.path.join(folder, name))
    server = serve(args.dist)
    base = "http://127.0.0.1:%d/" % server.server_address[1]
    screen = VirtualScreen()
    browser = Browser(args.chromium)
    browser.call("Network.enable")
    native, warm, cold = [], [], []
    print("load average before: %.2f %.2f %.2f" % os.getloadavg(), flush=True)
    try:
        browser_first_frame(browser, base, False)   # the browser's own start-up, not counted
        for run in range(runs):
            native.append(native_first_frame_s(args.tavdemo, folder, shim, work, screen.display))
            warm.append(browser_first_frame(browser, base, False))
            cold.append(browser_first_frame(browser, base, True))
            print("run %d: native %.2f s, page %.2f s (cached), %.2f s (no cache)"
                  % (run + 1, native[-1], warm[-1]["first"] / 1000, cold[-1]["first"] / 1000), flush=True)
    finally:
        browser.close()
        screen.close()
        server.shutdown()
        shutil.rmtree(work, ignore_errors=True)
    print("load average after: %.2f %.2f %.2f" % os.getloadavg())
    native_median = statistics.median(native)
    print("native: median %.2f s from exec to the first demo frame (%d runs)" % (native_median, runs))
    for name, figures in (("page, cached", warm), ("page, no cache", cold)):
        median = {key: statistics.median(f[key] for f in figures) / 1000 for key in figures[0]}
        print("%s: median %.2f s from navigation to the first demo frame = %.2f x native; medians of: "
              "WebGL 2 check answered %.2f s, runtime ready %.2f s, package here %.2f s, main %.2f s, "
              "music asked %.2f s, music here %.2f s"
              % (name, median["first"], median["first"] / native_median, median["check"], median["runtime"],
                 median["package"], median["main"], median["musicAsked"], median["music"]))
    return 0


def readme_picture(browser, base, path):
    """The page as the README shows it: the controls over a frame of the sample."""
    browser.call("Emulation.setDeviceMetricsOverride", width=960, height=540, deviceScaleFactor=1, mobile=False)
    browser.navigate(base + "?dpk=sample.dpk&t=10&paused=1&autostart=1")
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
    parser.add_argument("--first-frame", type=int, metavar="RUNS",
                        help="only measure the first frame: RUNS native runs and page loads, interleaved")
    parser.add_argument("--tavdemo", default="build/tavdemo", help="the Linux player, for --first-frame")
    args = parser.parse_args()

    if args.first_frame:
        return measure_first_frame(args, args.first_frame)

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
    # The page and the sample without its music.
    os.makedirs(os.path.join(served, "nomusic"))
    for name in os.listdir(args.dist):
        if not name.endswith(".ogg"):
            os.symlink(os.path.abspath(os.path.join(args.dist, name)), os.path.join(served, "nomusic", name))
    # The page with the music in music/.
    os.makedirs(os.path.join(served, "musicdir", "music"))
    for name in os.listdir(args.dist):
        folder = os.path.join(served, "musicdir", "music" if name.endswith(".ogg") else "")
        os.symlink(os.path.abspath(os.path.join(args.dist, name)), os.path.join(folder, name))
    # The sample under a name without "dpk" in a subfolder, its music beside it.
    os.makedirs(os.path.join(served, "my demos"))
    os.symlink(os.path.abspath(os.path.join(args.dist, "sample.dpk")),
               os.path.join(served, "my demos", "Sample demo.pak"))
    os.symlink(os.path.abspath(os.path.join(args.dist, "sample.ogg")), os.path.join(served, "my demos", "sample.ogg"))
    with open(os.path.join(served, "notes.txt"), "w") as f:
        f.write("Not a package.\n")
    # An older build's player beside the page's own: never to be asked for.
    for name in ("tavdemo.js", "tavdemo.wasm", "tavdemo.0.1.0-000000000000.js", "tavdemo.0.1.0-000000000000.wasm"):
        with open(os.path.join(served, name), "w") as f:
            f.write("throw new Error('an older build');\n")
    server = serve(served)
    port = server.server_address[1]
    base = "http://127.0.0.1:%d/" % port
    browser = Browser(args.chromium)
    try:
        check_poster_frames(browser, base, references, results, work)
        check_player_files(browser, base, args.dist, results)
        check_playback(browser, base, results)
        check_without_webgl2(browser, base, results)
        check_stopping_failures(browser, base, results)
        check_missing_music(browser, base, results)
        check_music_folder(browser, base, results)
        check_any_package_name(browser, base, results)
        check_hostile_names(browser, base, port, results)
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
