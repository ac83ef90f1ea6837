#!/usr/bin/env python3
"""Runs that end in the middle of something, as one table: each row starts the player,
brings it to a state, ends it there, and checks the status it ends with and that the
video it was writing plays (ffprobe), for how long.

  tests/host/endings.py RETRACE [--data DIR] [NAME ...]

A row whose needs are missing (a virtual X server, xdotool, root for a small disk) is
skipped with the reason.
"""
import ctypes
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time


def video_seconds(path):
    """The length of what plays, by its packets' times: None where it does not play."""
    if not os.path.exists(path) or os.path.getsize(path) == 0:
        return None
    r = subprocess.run(["ffprobe", "-v", "error", "-select_streams", "v:0", "-show_entries",
                        "packet=pts_time", "-of", "csv=p=0", path], capture_output=True, text=True)
    times = [float(t) for t in r.stdout.split() if t.strip() not in ("", "N/A")]
    if r.returncode != 0 or not times:
        return None
    return max(times) - min(times)


class Display:
    """Xvfb on a display number it picks, and the few Xlib calls the rows make."""

    def __init__(self):
        r, w = os.pipe()
        self.proc = subprocess.Popen(["Xvfb", "-displayfd", str(w), "-screen", "0", "1280x1024x24",
                                      "-nolisten", "tcp"], pass_fds=(w,),
                                     stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        os.close(w)
        number = b""
        while not number.endswith(b"\n"):
            c = os.read(r, 1)
            if not c:
                break
            number += c
        os.close(r)
        self.name = ":" + number.decode().strip()

    def xdotool(self, *args):
        return subprocess.run(["xdotool", *map(str, args)], capture_output=True, text=True,
                              env={**os.environ, "DISPLAY": self.name}, timeout=60)

    def window_of(self, pid):
        until = time.monotonic() + 60
        while time.monotonic() < until:
            ids = self.xdotool("search", "--onlyvisible", "--pid", pid).stdout.split()
            if ids:
                return ids[-1]
            time.sleep(0.1)
        raise AssertionError("the player's window did not appear")

    def ask_to_close(self, window):
        """WM_DELETE_WINDOW, as a window manager sends it for the close button."""
        x = ctypes.CDLL("libX11.so.6")
        x.XOpenDisplay.restype = ctypes.c_void_p
        x.XOpenDisplay.argtypes = [ctypes.c_char_p]
        x.XInternAtom.restype = ctypes.c_ulong
        x.XInternAtom.argtypes = [ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int]
        x.XSendEvent.argtypes = [ctypes.c_void_p, ctypes.c_ulong, ctypes.c_int, ctypes.c_long,
                                 ctypes.c_void_p]
        x.XFlush.argtypes = [ctypes.c_void_p]
        x.XCloseDisplay.argtypes = [ctypes.c_void_p]
        d = x.XOpenDisplay(self.name.encode())

        class ClientMessage(ctypes.Structure):
            _fields_ = [("type", ctypes.c_int), ("serial", ctypes.c_ulong), ("send_event", ctypes.c_int),
                        ("display", ctypes.c_void_p), ("window", ctypes.c_ulong),
                        ("message_type", ctypes.c_ulong), ("format", ctypes.c_int),
                        ("l", ctypes.c_long * 5), ("pad", ctypes.c_long * 12)]

        e = ClientMessage()
        e.type = 33  # ClientMessage
        e.window = int(window)
        e.message_type = x.XInternAtom(d, b"WM_PROTOCOLS", 0)
        e.format = 32
        e.l[0] = x.XInternAtom(d, b"WM_DELETE_WINDOW", 0)
        e.l[1] = 0  # CurrentTime
        x.XSendEvent(d, int(window), 0, 0, ctypes.byref(e))
        x.XFlush(d)
        x.XCloseDisplay(d)

    def kill(self):
        if self.proc.poll() is None:
            self.proc.kill()
            self.proc.wait()


DATA = []  # --data DIR, where the player is not beside its data


def eventually(done, seconds=60):
    """Polls done() until it holds, at most `seconds`: long enough for a sanitized build on a
    loaded machine, as the limit only matters when a row fails."""
    until = time.monotonic() + seconds
    while not done():
        if time.monotonic() >= until:
            return False
        time.sleep(0.02)
    return True


class Run:
    def __init__(self, exe, args, dir, env=None, own_group=False):
        self.err_path = os.path.join(dir, "err")
        self.beats_path = os.path.join(dir, "beats")
        self.proc = subprocess.Popen([exe, "--clock", "12:00:00.00", *DATA, *args], cwd=dir,
                                     env={**os.environ, **(env or {})}, stdin=subprocess.DEVNULL,
                                     stdout=subprocess.DEVNULL, stderr=open(self.err_path, "w"),
                                     start_new_session=own_group)

    def err(self):
        return open(self.err_path).read()

    def frames(self):
        """The frame of each turn of the window's loop so far (its RETRACE_HEARTBEAT)."""
        try:
            lines = open(self.beats_path).read().splitlines()
        except FileNotFoundError:
            return []
        return [int(f[1]) for f in (line.split() for line in lines) if len(f) == 3]

    def wait_for_frames(self, count):
        """Until the window has shown `count` frames more than it had."""
        shown = self.frames()
        until = (shown[-1] if shown else 0) + count
        if not eventually(lambda: (self.frames() or [0])[-1] >= until or
                          self.proc.poll() is not None):
            raise AssertionError(f"the window did not get to frame {until}:\n{self.err()[-1500:]}")

    def wait_for(self, pattern, seconds=60):
        until = time.monotonic() + seconds
        while time.monotonic() < until:
            m = re.search(pattern, self.err())
            if m:
                return m
            if self.proc.poll() is not None:
                break
            time.sleep(0.05)
        raise AssertionError(f"never said /{pattern}/:\n{self.err()[-1500:]}")

    def status(self, seconds=300):
        """The exit status, once it has ended: a close during a seek is read when the seek
        is done, which takes minutes in a sanitized build on a loaded machine."""
        try:
            self.proc.wait(timeout=seconds)
        except subprocess.TimeoutExpired:
            self.proc.kill()
            self.proc.wait()
            raise AssertionError(f"still running {seconds} s after its end was asked for")
        code = self.proc.returncode
        return 128 - code if code < 0 else code


def window_env(display, dir):
    # Under the sanitizers: the system libraries a window brings in (D-Bus, GL drivers)
    # keep allocations to the end, which the leak check would count against the player.
    return {"DISPLAY": display.name, "SDL_VIDEODRIVER": "x11",
            "XDG_PICTURES_DIR": os.path.join(dir, "pictures"), "ASAN_OPTIONS": "detect_leaks=0",
            "RETRACE_HEARTBEAT": os.path.join(dir, "beats")}


def record_in_window(exe, dir, display, seconds):
    """The player in a window, recording (Ctrl+R) for `seconds` of the demo at 70 frames a
    second: the run, its window and the video's path."""
    run = Run(exe, [], dir, window_env(display, dir))
    w = display.window_of(run.proc.pid)
    display.xdotool("windowfocus", w)
    display.xdotool("key", "ctrl+r")
    video = run.wait_for(r"recording to (.*) \(Ctrl\+R stops\)").group(1)
    run.wait_for_frames(70 * seconds)
    return run, w, video


def x_server_killed_while_recording(exe, dir):
    display = Display()
    try:
        run, _, video = record_in_window(exe, dir, display, 3)
        display.kill()
        status = run.status()
    finally:
        display.kill()
    return status, video, run.err(), 3.0


def window_closed_during_seek(exe, dir):
    display = Display()
    try:
        run, w, video = record_in_window(exe, dir, display, 2)
        # The far end of the timeline: a seek that plays most of the run unseen.
        m = re.search(r"Geometry: (\d+)x(\d+)", display.xdotool("getwindowgeometry", w).stdout)
        width, height = int(m.group(1)), int(m.group(2))
        before = run.frames()
        display.xdotool("mousemove", "--window", w, width - 8, height - 3, "click", "1")
        # The click taken: the window's loop stands still while the seek replays frames
        # unseen (a tenth of a second without a turn), or goes on from far ahead.
        turned = [len(before), time.monotonic()]

        def seeking():
            now = run.frames()
            if now and now[-1] > before[-1] + 1000:
                return True
            if len(now) != turned[0]:
                turned[:] = [len(now), time.monotonic()]
            return time.monotonic() - turned[1] > 0.1 or run.proc.poll() is not None

        eventually(seeking)
        display.ask_to_close(w)
        status = run.status()
    finally:
        display.kill()
    return status, video, run.err(), 2.0


def interrupted_group_during_video(exe, dir):
    video = os.path.join(dir, "run.mp4")
    # Its own process group, as a shell gives a job: Ctrl+C reaches the player and ffmpeg,
    # once the video's first fragment (a second of it) is in the file.
    run = Run(exe, ["--headless", "--video", video], dir, own_group=True)
    if not eventually(lambda: os.path.exists(video) and os.path.getsize(video) > 0 or
                      run.proc.poll() is not None):
        raise AssertionError(f"no video written:\n{run.err()[-1500:]}")
    os.killpg(run.proc.pid, signal.SIGINT)
    return run.status(), video, run.err(), None


def disk_full_during_video(exe, dir):
    if os.geteuid() != 0:
        return "skipped: a small disk needs root to mount"
    mount = os.path.join(dir, "small")
    os.makedirs(mount)
    r = subprocess.run(["mount", "-t", "tmpfs", "-o", "size=3m", "tmpfs", mount], capture_output=True,
                       text=True)
    if r.returncode != 0:
        return f"skipped: cannot mount a small tmpfs ({r.stderr.strip()})"
    try:
        video = os.path.join(mount, "run.mp4")
        run = Run(exe, ["--headless", "--video", video, "--frames", "60000"], dir)
        status = run.status()
        # The part written, copied out before the disk goes.
        kept = os.path.join(dir, "run.mp4")
        if os.path.exists(video):
            shutil.copy(video, kept)
    finally:
        subprocess.run(["umount", "-l", mount])
    return status, kept, run.err(), None


# name, row, the status it must end with (None: any but 0), what it must say
ROWS = [
    ("x-server-killed-while-recording", x_server_killed_while_recording, 2,
     r"the display :\d+ went away: the run ends(.|\n)*video: \d+ frames"),
    ("window-closed-during-seek", window_closed_during_seek, 0, r"video: \d+ frames"),
    ("sigint-to-the-group-during-video", interrupted_group_during_video, 130, r"video: \d+ frames"),
    ("disk-full-during-video", disk_full_during_video, 3, r"No space left on device|no space"),
]


def main():
    exe = os.path.abspath(sys.argv[1])
    only = sys.argv[2:]
    if only and only[0] == "--data":
        DATA.extend(["--data", os.path.abspath(only[1])])
        only = only[2:]
    needs_x = shutil.which("Xvfb") and shutil.which("xdotool")
    if not shutil.which("ffprobe"):
        print("endings: skipped: no ffprobe")
        return 0
    passed = failed = skipped = 0
    print(f"{'ending':36} {'status':>6} {'plays':>8}  result")
    for name, row, expect, said in ROWS:
        if only and name not in only:
            continue
        if row in (x_server_killed_while_recording, window_closed_during_seek) and not needs_x:
            print(f"{name:36} {'-':>6} {'-':>8}  skipped: needs Xvfb and xdotool")
            skipped += 1
            continue
        dir = tempfile.mkdtemp(prefix=f"endings-{name}-")
        try:
            got = row(exe, dir)
            if isinstance(got, str):
                print(f"{name:36} {'-':>6} {'-':>8}  {got}")
                skipped += 1
                continue
            status, video, err, at_least = got
            seconds = video_seconds(video)
            problems = []
            if expect is None and status == 0:
                problems.append("ended with status 0")
            if expect is not None and status != expect:
                problems.append(f"status {status}, not {expect}")
            if seconds is None:
                problems.append(f"{video} does not play")
            elif at_least and seconds < at_least - 1:
                problems.append(f"plays {seconds:.1f} s, not the {at_least:.0f} s or so it was on")
            # A file closed whole is as long as the player said it wrote.
            closing = re.search(r"video: (\d+) frames at ([\d.]+) fps", err)
            if closing and seconds is not None:
                length = float(subprocess.run(
                    ["ffprobe", "-v", "error", "-show_entries", "format=duration", "-of", "csv=p=0",
                     video], capture_output=True, text=True).stdout.strip() or 0)
                stated = int(closing.group(1)) / float(closing.group(2))
                if abs(length - stated) > 0.1:
                    problems.append(f"says it lasts {length:.2f} s, the player wrote {stated:.2f} s")
            if not re.search(said, err):
                problems.append(f"said nothing like /{said}/: {err[-600:]!r}")
            result = "ok" if not problems else "FAILED: " + "; ".join(problems)
            plays = f"{seconds:.2f} s" if seconds is not None else "-"
            print(f"{name:36} {status:>6} {plays:>8}  {result}", flush=True)
            passed += not problems
            failed += bool(problems)
        except AssertionError as e:
            print(f"{name:36} {'-':>6} {'-':>8}  FAILED: {e}", flush=True)
            failed += 1
        finally:
            shutil.rmtree(dir, ignore_errors=True)
    print(f"{passed} passed, {failed} failed" + (f", {skipped} skipped" if skipped else ""))
    return 1 if failed else 0


if __name__ == "__main__":
    sys.exit(main())
