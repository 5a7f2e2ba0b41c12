"""End-to-end tests of films: a replay drawn off-screen into a film with no
display at all (no DISPLAY, no Xvfb), F10 in the window, and a replay that
shows the view its session was seen with, and the windows a film shows.
Usage: video_test.py NAME."""

import json
import math
import os
import re
import resource
import shutil
import signal
import subprocess
import tempfile
import time

from harness import (Session, WindowsReport, chamber_files, expect, expect_equal, pixels, program,
                     run_test)


def replay_text(steps, view_steps=None):
    """A replay of the shipped chamber: pushes that roll the ball about and
    a recorded view (turned, from outside for a while)."""
    v = steps if view_steps is None else view_steps
    return ("--ctr 0.ctr\n--steps %d\n--push 0,0,-0.052@1:30\n--push 0.052,0,0@20:%d\n"
            "--view-angles -20,35,0@0:%d\n--view-frame 1,0,0,0,1,0,0,0,1@0:%d\n"
            "--view-outside 0.4@%d:%d\n--view-debug 0,0,0@0:%d\n"
            % (steps, max(steps, 20), v, v, min(10, v), v, v))


def without_display(arguments, cwd, timeout=120, extra_env=None, largest_file=None):
    env = dict(os.environ)
    env.update(extra_env or {})
    env.pop("DISPLAY", None)
    env.pop("WAYLAND_DISPLAY", None)

    def limit():
        # A disk that fills: writes past largest_file bytes fail (EFBIG)
        # instead of stopping the program with a signal.
        resource.setrlimit(resource.RLIMIT_FSIZE, (largest_file, largest_file))
        signal.signal(signal.SIGXFSZ, signal.SIG_IGN)

    return subprocess.run([program()] + arguments, cwd=cwd, env=env, timeout=timeout,
                          stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          preexec_fn=limit if largest_file else None)


def probe(path):
    """ffprobe's view of a film's video stream, frames counted by decoding."""
    done = subprocess.run(["ffprobe", "-v", "error", "-count_frames", "-select_streams", "v:0",
                           "-show_entries",
                           "stream=codec_name,pix_fmt,width,height,avg_frame_rate,nb_read_frames",
                           "-of", "json", path], stdout=subprocess.PIPE, stderr=subprocess.PIPE,
                          timeout=60)
    expect_equal(done.returncode, 0, "ffprobe on %s (%s)" % (path, done.stderr.decode()))
    return json.loads(done.stdout)["streams"][0]


def decoded_frames(path, width, height):
    """Every frame of a film as RGB bytes."""
    raw = subprocess.run(["ffmpeg", "-v", "error", "-i", path, "-f", "rawvideo", "-pix_fmt",
                          "rgb24", "-"], stdout=subprocess.PIPE, check=True, timeout=60).stdout
    size = width * height * 3
    return [raw[i:i + size] for i in range(0, len(raw), size)]


def count(image, test):
    """Pixels of RGB bytes for which test(red, green, blue) holds."""
    return sum(1 for i in range(0, len(image), 3) if test(image[i], image[i + 1], image[i + 2]))


def is_yellow(r, g, b):
    return r > 200 and g > 200 and b < 130


def is_white(r, g, b):
    return r > 235 and g > 235 and b > 235


def psnr(a, b):
    """Peak signal-to-noise ratio of two images' bytes, in dB."""
    squares = sum((x - y) * (x - y) for x, y in zip(a, b))
    if squares == 0:
        return 99.0
    return 10 * math.log10(255.0 * 255.0 * len(a) / squares)


class Directory:
    def __init__(self, files):
        self.dir = tempfile.mkdtemp(prefix="chamber-video-")
        for name, content in files.items():
            with open(os.path.join(self.dir, name), "wb" if isinstance(content, bytes) else "w") as f:
                f.write(content)

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        shutil.rmtree(self.dir, ignore_errors=True)

    def path(self, name):
        return os.path.join(self.dir, name)


def test_replay_film_without_display():
    files = chamber_files()
    files["long.txt"] = replay_text(40)
    files["short.txt"] = replay_text(25)
    with Directory(files) as d:
        before = sorted(os.listdir(d.dir))
        done = without_display(["--replay", "long.txt", "--video", "long.mp4",
                                "--video-size", "160x120"], d.dir)
        out = done.stdout.decode()
        expect_equal(done.returncode, 0, "exit code (%s)" % done.stderr.decode())
        expect("Video saved: long.mp4 (40 frames, 160x120)\n" in out, "the last line:\n" + out)
        stream = probe(d.path("long.mp4"))
        expect_equal((stream["codec_name"], stream["pix_fmt"], stream["width"], stream["height"],
                      stream["avg_frame_rate"], stream["nb_read_frames"]),
                     ("h264", "yuv420p", 160, 120, "125/2", "40"), "the film")
        expect_equal(sorted(os.listdir(d.dir)), sorted(before + ["long.mp4"]),
                     "the film is the one file written")

        # Frame 25 of the film is the last of the replay paused at step 25.
        # (The lower half: the status lines at the top say where each replay
        # ends, and the short one's says PAUSED.)
        for name in ("long", "short"):
            done = without_display(["--replay", name + ".txt", "--video", name + "-big.mp4",
                                    "--video-size", "640x480"], d.dir)
            expect_equal(done.returncode, 0, "exit code of the %s film" % name)
        long_frames = decoded_frames(d.path("long-big.mp4"), 640, 480)
        short_frames = decoded_frames(d.path("short-big.mp4"), 640, 480)
        expect_equal(len(short_frames), 25, "frames of the short film")
        half = 240 * 640 * 3
        same = psnr(long_frames[24][half:], short_frames[24][half:])
        expect(same > 35, "frame 25 as drawn at step 25: %.1f dB" % same)
        earlier = psnr(long_frames[21][half:], short_frames[24][half:])
        expect(earlier < same, "not an earlier frame (%.1f dB)" % earlier)

        # The first frame as the window shows it: the status overlay already
        # there (its yellow text), and a window's letters drawn, not blank
        # boxes (near-white pixels).
        first, second = long_frames[0], long_frames[1]
        expect(count(first, is_yellow) >= count(second, is_yellow) / 2,
               "the status in the first frame: %d yellow pixels, %d in the second"
               % (count(first, is_yellow), count(second, is_yellow)))
        done = without_display(["--replay", "short.txt", "--video", "help.mp4",
                                "--video-size", "640x480", "--video-show", "help"], d.dir)
        expect_equal(done.returncode, 0, "exit code of the film with the help window")
        first, second = decoded_frames(d.path("help.mp4"), 640, 480)[:2]
        expect(count(first, is_white) < 3 * count(second, is_white),
               "the help window's letters in the first frame: %d white pixels, %d in the second"
               % (count(first, is_white), count(second, is_white)))

        # A GIF keeps every second step.
        done = without_display(["--replay", "long.txt", "--video", "tour.gif",
                                "--video-size", "96x72", "--video-view", "outside:0.5",
                                "--video-show", "rooms,contacts"], d.dir)
        expect_equal(done.returncode, 0, "exit code of the GIF (%s)" % done.stderr.decode())
        stream = probe(d.path("tour.gif"))
        expect_equal((stream["codec_name"], stream["width"], stream["nb_read_frames"]),
                     ("gif", 96, "20"), "the GIF")


def test_progress_lines():
    """A line a second while a film is made, each saying how far it is in
    the film's own frames: a GIF of 600 steps has 300."""
    files = chamber_files()
    files["r.txt"] = replay_text(600)
    with Directory(files) as d:
        for film, frames in (("r.mp4", 600), ("r.gif", 300)):
            started = time.monotonic()
            done = without_display(["--replay", "r.txt", "--video", film, "--video-size",
                                    "320x240"], d.dir)
            seconds = time.monotonic() - started
            expect_equal(done.returncode, 0, "exit code of %s (%s)" % (film, done.stderr.decode()))
            out = done.stdout.decode().splitlines()
            expect("Video saved: %s (%d frames, 320x240)" % (film, frames) in out,
                   "the last line of %s: %r" % (film, out[-3:]))
            lines = [l for l in out if l.startswith("Video: ")]
            done_so_far = []
            for line in lines:
                match = re.fullmatch(r"Video: (\d+) of %d frames, (\d+\.\d) frames a second"
                                     % frames, line)
                expect(match is not None, "a progress line of %s: %r" % (film, line))
                done_so_far.append(int(match.group(1)))
            expect(done_so_far == sorted(set(done_so_far)) and
                   all(0 < n <= frames for n in done_so_far),
                   "frames of %s done, rising: %s" % (film, done_so_far))
            # At most one a second; and one at least once a second has
            # passed after the drawing started (the start-up takes a part).
            expect(len(lines) <= seconds + 1, "%d lines in %.1f s" % (len(lines), seconds))
            if seconds >= 3:
                expect(len(lines) >= 1, "no progress line in %.1f s" % seconds)


def test_film_failures():
    files = chamber_files()
    files["r.txt"] = replay_text(5)
    files["bad.txt"] = "--steps 5\n--view-angles 1,2@0:5\n"
    files["long.txt"] = replay_text(300)
    with Directory(files) as d:
        before = sorted(os.listdir(d.dir))
        done = without_display(["--replay", "r.txt", "--video", "gone/out.mp4"], d.dir)
        expect_equal(done.returncode, 1, "exit code when the film cannot be written")
        expect_equal(done.stderr.decode(), "chamber: video not saved: cannot write gone/out.mp4: "
                     "No such file or directory\n", "the one line")
        # The disk full half way through the film.
        done = without_display(["--replay", "long.txt", "--video", "full.mp4", "--video-size",
                                "320x240"], d.dir, largest_file=40000)
        expect_equal(done.returncode, 1, "exit code when the disk fills")
        expect_equal(done.stderr.decode(), "chamber: video not saved: cannot write full.mp4: "
                     "File too large\n", "the one line")
        # Mesa's EGL out of reach: the platform's one line, no film.
        done = without_display(["--replay", "r.txt", "--video", "out.mp4"], d.dir,
                               extra_env={"__EGL_VENDOR_LIBRARY_FILENAMES": d.path("none.json")})
        expect_equal(done.returncode, 1, "exit code without an off-screen context")
        err = done.stderr.decode()
        expect(err.startswith("chamber: cannot draw off-screen: ") and err.count("\n") == 1,
               "one line on stderr: %r" % err)
        done = without_display(["--replay", "bad.txt", "--video", "out.mp4"], d.dir)
        expect_equal(done.returncode, 2, "exit code of a bad replay")
        expect_equal(done.stderr.decode(),
                     "chamber: bad.txt:2: bad value '1,2@0:5' for --view-angles "
                     "(PITCH,YAW,ROLL@FROM:TO with FROM <= TO)\n", "the bad replay's line")
        expect_equal(sorted(os.listdir(d.dir)), before, "nothing written")


def test_film_names_sizes_and_leftovers():
    """Before anything is drawn: a film never replaces a link (nor writes
    through it) or a named pipe at OUT, and a size beyond the encoder's
    largest frame is refused. A film killed outside the chamber's directory
    leaves "OUT.PID.tmp" there; the next film made there removes it."""
    files = chamber_files()
    files["r.txt"] = replay_text(5)
    with Directory(files) as d:
        outside = tempfile.mkdtemp(prefix="chamber-films-")
        try:
            with open(os.path.join(outside, "target"), "w") as f:
                f.write("keep")
            os.symlink(os.path.join(outside, "target"), os.path.join(outside, "link.mp4"))
            os.mkfifo(os.path.join(outside, "pipe.mp4"))
            for name, why in (("link.mp4", "Is a symbolic link"), ("pipe.mp4", "Is a named pipe")):
                out = os.path.join(outside, name)
                done = without_display(["--replay", "r.txt", "--video", out], d.dir)
                expect_equal(done.returncode, 2, "exit code for %s" % name)
                expect(done.stderr.decode().startswith(
                    "chamber: cannot write film '%s': %s (a film replaces only a regular file)\n"
                    % (out, why)), "the one line: %r" % done.stderr.decode())
            done = without_display(["--replay", "r.txt", "--video", "big.mp4", "--video-size",
                                    "16384x16384"], d.dir)
            expect_equal(done.returncode, 2, "exit code for a size beyond the encoder's")
            expect(done.stderr.decode().startswith(
                "chamber: option '--video-size': bad size '16384x16384' (WxH, each side from 2 "
                "to 16384 pixels and (W+128)*(H+128) at most 268435455"), done.stderr.decode())
            dead = subprocess.Popen(["true"])
            dead.wait()
            leftover = "out.mp4.%d.tmp" % dead.pid
            with open(os.path.join(outside, leftover), "wb") as f:
                f.write(b"half a film")
            out = os.path.join(outside, "out.mp4")
            done = without_display(["--replay", "r.txt", "--video", out, "--video-size", "64x48"],
                                   d.dir)
            expect_equal(done.returncode, 0, "exit code of the next film (%s)" % done.stderr)
            expect("Removed %s/%s, left by an interrupted save\n" % (outside, leftover)
                   in done.stdout.decode(), "the leftover said removed")
            expect_equal(sorted(os.listdir(outside)), ["link.mp4", "out.mp4", "pipe.mp4", "target"],
                         "the films' directory")
            with open(os.path.join(outside, "target")) as f:
                expect_equal(f.read(), "keep", "the link's target")
        finally:
            shutil.rmtree(outside)


def tap(s, key, hold=0.4):
    """Presses a key long enough for a few frames to see it, even on a
    loaded machine (the keys here act once per press)."""
    s.window()
    s.xdotool("keydown", key)
    time.sleep(hold)
    s.xdotool("keyup", key)
    time.sleep(0.3)


def test_f10_twice():
    with Session(chamber_files()) as s:
        s.wait_for_count("Sandbox_Initialize", 1)
        tap(s, "p")
        tap(s, "F10")
        s.wait_until(lambda: "Recording video-0001.mp4 (F10 ends it)" in s.lines(),
                     what="the recording to start")
        for _ in range(3):
            tap(s, "o")
        tap(s, "F10")
        line = s.wait_until(lambda: [l for l in s.lines() if l.startswith("Video saved: ")],
                            what="the film saved")[0]
        expect_equal(line, "Video saved: video-0001.mp4 (3 frames, 640x480)", "the console line")
        s.hold(["Escape"], lambda: not s.running(), what="the program to end")
        expect_equal(s.wait_exit(), 0, "exit code")
        stream = probe(s.path("video-0001.mp4"))
        expect_equal((stream["codec_name"], stream["width"], stream["height"],
                      stream["nb_read_frames"]), ("h264", 640, 480, "3"), "the film")


def screenshot_after(s, count):
    """F12, then the screenshot's pixels once it is written."""
    tap(s, "F12")
    name = "screenshot-%04d.png" % count
    s.wait_until(lambda: os.path.exists(s.path(name)), what=name)
    time.sleep(0.3)
    return pixels(s.path(name))


def test_replay_shows_the_recorded_view():
    with Session(chamber_files()) as s:
        s.wait_for_count("Sandbox_Initialize", 1)
        s.window()
        s.xdotool("mousemove_relative", "--", "60", "-25")
        s.hold_for(["Up"], 0.8)
        tap(s, "F7")
        s.xdotool("mousemove_relative", "--", "-30", "0")
        s.hold_for(["Left"], 0.6)
        tap(s, "p")
        time.sleep(1.0)  # the view settles on the paused step
        # Three steps two apart, the last the replay's end.
        shots = [screenshot_after(s, 1)]
        for number in (2, 3):
            tap(s, "o")
            tap(s, "o")
            time.sleep(0.5)
            shots.append(screenshot_after(s, number))
        live = shots[-1]
        tap(s, "F8")
        s.wait_until(lambda: any(l.startswith("Replay saved: ") for l in s.lines()),
                     what="the replay saved")
        s.hold(["Escape"], lambda: not s.running(), what="the program to end")
        expect_equal(s.wait_exit(), 0, "exit code")
        options = s.read("replay-0001.txt")
        expect("--view-outside " in options and "--view-angles " in options,
               "the view recorded:\n" + options)
        steps = int([l for l in options.splitlines() if l.startswith("--steps ")][0].split()[1])

        s.start([program(), "--replay", "replay-0001.txt"])
        s.wait_until(lambda: "Replay ended at step %d" % steps in s.lines(), timeout=90,
                     what="the end of the replay")
        time.sleep(0.5)
        played = screenshot_after(s, 4)
        s.hold(["Escape"], lambda: not s.running(), what="the playback to end")
        expect("Replay view taken over" not in s.output(), "the view was not taken over")

        # The replay's film at the three steps: frame N - 1 shows step N.
        done = without_display(["--replay", "replay-0001.txt", "--video", "seen.mp4"], s.dir)
        expect_equal(done.returncode, 0, "exit code of the film (%s)" % done.stderr.decode())
        width, height, _ = live
        frames = decoded_frames(s.path("seen.mp4"), width, height)
        expect_equal(len(frames), steps, "frames of the film")
    _, _, b = played
    same = psnr(scene(live[2], width, height), scene(b, width, height))
    expect(same > 35, "the same view: %.1f dB" % same)
    for shot, step in zip(shots, (steps - 4, steps - 2, steps)):
        same = psnr(scene(shot[2], width, height), scene(frames[step - 1], width, height))
        expect(same > 35, "the film's step %d as seen live: %.1f dB" % (step, same))


def scene(image, width, height):
    """The chamber around the overlay's text (whose frame rate, camera
    position and step lines differ from run to run): the debug panel's box
    in the middle, and the status lines left out: the left fifth, where the
    status overlay shows beside or under the panel as the panel's width
    leaves it room, and the top-left corner."""
    kept = bytearray()
    for y in range(height):
        row = image[y * width * 3:(y + 1) * width * 3]
        if height * 0.38 <= y <= height * 0.82:
            row = row[int(width * 0.85) * 3:]
        elif y < 48:
            row = row[int(width * 0.5) * 3:]
        else:
            row = row[int(width * 0.2) * 3:]
        kept += row
    return bytes(kept)


def test_film_frame_as_the_window_draws_it():
    """The film's last frame against the window's screenshot of the same
    replay paused at its end (the recorded view makes them the same view)."""
    files = chamber_files()
    files["r.txt"] = replay_text(30)
    with Session(files, start=False) as s:
        env = dict(s.env)
        env.pop("DISPLAY")
        done = subprocess.run([program(), "--replay", "r.txt", "--video", "r.mp4"], cwd=s.dir,
                              env=env, timeout=120, stdout=subprocess.PIPE,
                              stderr=subprocess.PIPE)
        expect_equal(done.returncode, 0, "exit code of the film (%s)" % done.stderr.decode())
        frames = decoded_frames(s.path("r.mp4"), 640, 480)
        expect_equal(len(frames), 30, "frames")
        s.start([program(), "--replay", "r.txt"])
        s.wait_until(lambda: "Replay ended at step 30" in s.lines(), timeout=90,
                     what="the end of the replay")
        time.sleep(0.5)
        width, height, shot = screenshot_after(s, 1)
        s.hold(["Escape"], lambda: not s.running(), what="the playback to end")
    expect_equal((width, height), (640, 480), "the window's size")
    same = psnr(scene(frames[-1], width, height), scene(shot, width, height))
    expect(same > 35, "the film's frame as the window draws it: %.1f dB" % same)


def test_film_windows_at_their_own_size():
    """A film at 640 x 480 with the keys and the plots, in a chamber whose
    "testbed.ini" keeps places of 1024 x 768 that lie on the 640 x 480
    panel: the windows keep off the panel, the timeline (not asked for) is
    not in the film, and the file is left as it was."""
    places = ("[Window][Keys (F1)]\nPos=300,420\nSize=400,200\nCollapsed=0\n\n"
              "[Places][1024x768]\nKeys (F1)=300,420,400,200\n\n")
    files = chamber_files()
    files["r.txt"] = replay_text(30)
    files["testbed.ini"] = places
    report_dir = tempfile.mkdtemp(prefix="chamber-report-")
    report_path = os.path.join(report_dir, "windows")
    try:
        with Session(files, start=False) as s:
            done = without_display(["--replay", "r.txt", "--video", "r.mp4", "--video-size",
                                    "640x480", "--video-show", "help,plots"], s.dir,
                                   extra_env={"CHAMBER_TESTBED_REPORT": report_path})
            expect_equal(done.returncode, 0, "exit code of the film (%s)" % done.stderr.decode())
            expect_equal(s.read("testbed.ini"), places, "testbed.ini as it was")
            with open(report_path, encoding="utf-8") as f:
                report = WindowsReport(f.read())
    finally:
        shutil.rmtree(report_dir, ignore_errors=True)
    expect_equal(report.screen, (640, 480), "the film's size")
    names = sorted(report.windows)
    expect(not any(n.startswith("Timeline") for n in names), "no timeline in %r" % names)
    expect(any(n.startswith("Plots") for n in names) and "Keys (F1)" in names,
           "the windows asked for in %r" % names)
    keys = report.windows["Keys (F1)"].box
    expect(keys[2] <= 640 and keys[3] <= 480, "the keys inside the film: %r" % (keys,))
    expect(not (keys[0] < report.panel[2] and report.panel[0] < keys[2] and
                keys[1] < report.panel[3] and report.panel[1] < keys[3]),
           "the keys at %r off the panel at %r" % (keys, report.panel))


if __name__ == "__main__":
    run_test(__file__, globals())
