"""End-to-end tests of live authoring: the program follows its chamber's
files while it runs, chamber-build --watch rebuilds on every save, and a
replay names the container file it was recorded on."""

import hashlib
import os
import shutil
import signal
import struct
import subprocess
import tempfile
import time

from harness import (Failure, Session, build_dir, chamber_files, expect, expect_equal, program,
                     run_test, tap, trace_command)


def tool(name):
    return os.path.join(build_dir(), "tools", name, name)


def description(rooms):
    """A chamber of boxes in a row along +x; the ball's start (0, 0.5, 0)
    lies in the last one, so the "Containers: " line shows which file the
    rooms came from."""
    text = ""
    for k in range(rooms):
        x = 10 * (rooms - 1 - k)
        text += ("room r%d\n  gravity 0 -1 0\n  colour 0.%d 0.5 0.5\n"
                 "  box %d 0 -2  %d 3 2\nend\n" % (k, k + 1, x - 2, x + 2))
    return text


def built(rooms):
    """The three files chamber-build writes for description(rooms)."""
    work = tempfile.mkdtemp(prefix="chamber-live-")
    try:
        with open(os.path.join(work, "d.txt"), "w") as f:
            f.write(description(rooms))
        subprocess.run([tool("chamber-build"), "d.txt", "out"], cwd=work, check=True, timeout=60,
                       stdout=subprocess.DEVNULL)
        files = {}
        for name in ("0.ctr", "chamber.obj", "chamber.mtl"):
            with open(os.path.join(work, "out", name), "rb") as f:
                files[name] = f.read()
        return files
    finally:
        shutil.rmtree(work, ignore_errors=True)


def replace(s, name, content):
    """Replaces a file of the session's directory as editors and exporters
    do: a new file renamed over the old one."""
    temporary = s.path("." + name + ".new")
    with open(temporary, "wb") as f:
        f.write(content)
    os.rename(temporary, s.path(name))


def reload_lines(s):
    return [l for l in s.lines() if l.startswith(("Reloaded ", "Not reloaded: "))]


def traced(files):
    s = Session(files, start=False)
    s.trace = os.path.join(s.dir, ".trace")
    s.report_windows()
    s.start(trace_command(s.trace))
    s.wait_for_count("Core_MainLoop", 1, timeout=60)
    s.window()
    return s


def quit(s):
    s.hold(["Escape"], lambda: not s.running(), timeout=60, what="the program to end")
    expect_equal(s.wait_exit(60), 0, "exit code")


def test_container_replaced_and_rewritten_in_place():
    with traced(chamber_files()) as s:
        s.wait_for_frame(lambda f: "Containers: 0 " in f, what="the ball in the shipped hall")
        replace(s, "0.ctr", built(3)["0.ctr"])
        s.wait_for_count("Reloaded 0.ctr: 3 rooms", 1)
        s.wait_for_frame(lambda f: "Containers: 2 " in f, what="the ball in room 2 of 3")

        # Rewritten in place, slowly, in pieces: never read before it is whole.
        two = built(2)["0.ctr"]
        with open(s.path("0.ctr"), "r+b") as f:
            f.truncate(0)
            for start in range(0, len(two), 64):
                f.write(two[start:start + 64])
                f.flush()
                time.sleep(0.03)
        s.wait_for_count("Reloaded 0.ctr: 2 rooms", 1)
        s.wait_for_frame(lambda f: "Containers: 1 " in f, what="the ball in room 1 of 2")
        expect_equal(reload_lines(s), ["Reloaded 0.ctr: 3 rooms", "Reloaded 0.ctr: 2 rooms"],
                     "reloads, none of a half-written file")
        quit(s)


def test_unusable_files_keep_the_chamber():
    files = chamber_files()
    with traced(files) as s:
        s.wait_for_frame(lambda f: "Containers: 0 " in f, what="the ball in the shipped hall")
        problem = "Not reloaded: 0.ctr ends inside a record; the chamber stays as it was"
        # Cut inside the second room's record.
        replace(s, "0.ctr", files["0.ctr"][:len(files["0.ctr"]) // 2 + 3])
        s.wait_for_count(problem, 1)
        s.wait_for_windows(lambda r: problem in r.status, what="the message on screen")
        s.wait_for_frame(lambda f: "Containers: 0 " in f, what="the old rooms in use")

        replace(s, "0.ctr", files["0.ctr"])
        back = "Reloaded 0.ctr: %d rooms" % struct.unpack("<I", files["0.ctr"][:4])
        s.wait_for_count(back, 1)
        s.wait_for_windows(lambda r: problem not in r.status, what="the message gone")

        no_triangles = "Not reloaded: chamber.obj holds no triangles; the chamber stays as it was"
        replace(s, "chamber.obj", b"mtllib chamber.mtl\nv 0 0 0\nv 1 0 0\nv 0 1 0\n")
        s.wait_for_count(no_triangles, 1)
        s.wait_for_windows(lambda r: no_triangles in r.status, what="the OBJ's message on screen")
        expect(s.running(), "still running")
        expect_equal(reload_lines(s), [problem, back, no_triangles],
                     "console lines of the reloads")
        quit(s)


class Watching:
    """chamber-build --watch on a description of its own in a folder of its
    own, its standard output and error in one log; stopped and removed when
    the with block ends."""

    def __init__(self, rooms, env=None):
        self.work = tempfile.mkdtemp(prefix="chamber-live-")
        self.log_path = os.path.join(self.work, "log")
        self.desc = os.path.join(self.work, "room.txt")
        self.out = os.path.join(self.work, "out")
        with open(self.desc, "w") as f:
            f.write(description(rooms))
        self.log = open(self.log_path, "wb")
        self.proc = subprocess.Popen([tool("chamber-build"), "--watch", self.desc, self.out],
                                     stdout=self.log, stderr=subprocess.STDOUT,
                                     start_new_session=True, env=dict(os.environ, **(env or {})))

    def __enter__(self):
        return self

    def __exit__(self, *_):
        if self.proc.poll() is None:
            os.killpg(self.proc.pid, signal.SIGKILL)
            self.proc.wait()
        self.log.close()
        shutil.rmtree(self.work, ignore_errors=True)

    def output(self):
        with open(self.log_path) as f:
            return f.read()

    def wait_until(self, done, what, timeout=20):
        """Until done(output) holds; a failure naming what if chamber-build
        ends or the time runs out first."""
        deadline = time.time() + timeout
        while not done(self.output()):
            if time.time() > deadline or self.proc.poll() is not None:
                raise Failure("%s not in:\n%s" % (what, self.output()))
            time.sleep(0.05)

    def stop(self):
        self.proc.send_signal(signal.SIGINT)
        expect_equal(self.proc.wait(20), 0, "exit code after Ctrl+C")


def test_chamber_build_watch():
    with Watching(1) as w:
        def wait_for(text):
            w.wait_until(lambda output: text in output, repr(text))

        def outputs():
            return {name: open(os.path.join(w.out, name), "rb").read() for name in os.listdir(w.out)}

        wait_for("chamber-build: watching")
        expect("chamber-build: 1 room," in w.output(), "the first build: " + w.output())
        with open(w.desc, "w") as f:  # rewritten in place, as many editors save
            f.write(description(2))
        wait_for("chamber-build: 2 rooms")
        good = outputs()
        expect_equal(sorted(good), ["0.ctr", "chamber.mtl", "chamber.obj"],
                     "the outputs, no temporary file left")
        expect_equal(good, built(2), "the outputs of the edited description")

        with open(w.desc, "w") as f:
            f.write("room broken\n  gravity 0 -1\nend\n")
        wait_for(w.desc + ":2: error:")
        time.sleep(1)
        expect_equal(outputs(), good, "the outputs after a wrong description")
        w.stop()


def chamber_build_watch_every_save(env):
    """chamber-build --watch builds again on a save that leaves the text as
    it was, and so repairs outputs damaged meanwhile; a touch is a save too.
    A wrong line in a later save is one error."""
    with Watching(2, env) as w:
        def wait_for_builds(count):
            w.wait_until(lambda output: output.count("chamber-build: 2 rooms,") >= count,
                         "%d builds" % count)

        ctr = os.path.join(w.out, "0.ctr")
        wait_for_builds(1)
        good = open(ctr, "rb").read()
        with open(ctr, "wb") as f:
            f.write(b"damaged")
        with open(w.desc, "w") as f:  # saved again, the same text
            f.write(description(2))
        wait_for_builds(2)
        expect_equal(open(ctr, "rb").read(), good, "the repaired output")
        os.utime(w.desc)
        wait_for_builds(3)

        with open(w.desc, "w") as f:
            f.write(description(2).replace("box -2 0 -2  2 3 2", "box -2 0 -2  2 3"))
        deadline = time.time() + 20
        while ": error:" not in w.output() and time.time() < deadline:
            time.sleep(0.05)
        time.sleep(0.5)
        errors = [l for l in w.output().splitlines() if ": error:" in l]
        expect_equal(errors, [w.desc + ":9: error: write 'box X0 Y0 Z0 X1 Y1 Z1' (two opposite corners)"],
                     "one error for the wrong line")
        w.stop()


def test_chamber_build_watch_every_save():
    chamber_build_watch_every_save({})


def test_chamber_build_watch_every_save_by_polling():
    """The same where the kernel's notifications are not to be had."""
    chamber_build_watch_every_save({"CHAMBER_WATCH_POLLING": "1"})


def test_reload_by_polling():
    """Where the kernel's notifications are not to be had, the window still
    follows its files by polling."""
    with Session(chamber_files(), start=False, env={"CHAMBER_WATCH_POLLING": "1"}) as s:
        s.trace = os.path.join(s.dir, ".trace")
        s.start(trace_command(s.trace))
        s.wait_for_count("Core_MainLoop", 1, timeout=60)
        s.window()
        s.wait_for_frame(lambda f: "Containers: 0 " in f, what="the ball in the shipped hall")
        replace(s, "0.ctr", built(3)["0.ctr"])
        s.wait_for_count("Reloaded 0.ctr: 3 rooms", 1)
        s.wait_for_frame(lambda f: "Containers: 2 " in f, what="the ball in room 2 of 3")
        expect_equal(reload_lines(s), ["Reloaded 0.ctr: 3 rooms"], "one reload")
        quit(s)


def test_edit_save_see():
    """chamber-build --watch into the program's directory: a saved
    description reaches the window."""
    files = {"vera.ttf": chamber_files()["vera.ttf"]}
    with Session(files, start=False) as s:
        work = tempfile.mkdtemp(prefix="chamber-live-")
        s.extra_dirs.append(work)
        desc = os.path.join(work, "chamber.txt")
        with open(desc, "w") as f:
            f.write(description(1))
        log = open(os.path.join(os.path.dirname(desc), "log"), "wb")
        build = subprocess.Popen([tool("chamber-build"), "--watch", desc, s.dir], stdout=log,
                                 stderr=subprocess.STDOUT, start_new_session=True)
        try:
            s.wait_until(lambda: os.path.exists(s.path("0.ctr")), what="the first build")
            s.start()
            s.wait_for_count("Core_MainLoop", 1, timeout=60)
            with open(desc, "w") as f:
                f.write(description(3))
            s.wait_until(lambda: any("0.ctr: 3 rooms" in l for l in reload_lines(s)),
                         what="the new chamber in the window")
            expect(not [l for l in reload_lines(s) if l.startswith("Not")],
                   "every reload usable: %r" % reload_lines(s))
            quit(s)
        finally:
            build.send_signal(signal.SIGINT)
            try:
                build.wait(20)
            except subprocess.TimeoutExpired:
                os.killpg(build.pid, signal.SIGKILL)
                build.wait()
            log.close()


def test_replay_after_reload_names_its_container():
    files = chamber_files()
    with Session(files) as s:
        s.wait_for_count("Core_MainLoop", 1, timeout=60)
        three = built(3)["0.ctr"]
        replace(s, "0.ctr", three)
        s.wait_for_count("Reloaded 0.ctr: 3 rooms", 1)
        s.hold_for(["Up"], 0.6)
        tap(s, "F8")
        s.wait_for_count("Replay saved: replay-0001.txt and replay-0001.csv", 1)
        quit(s)
        options = s.read("replay-0001.txt")
        expect("--ctr-sha256 %s\n" % hashlib.sha256(three).hexdigest() in options,
               "the container's SHA-256 in\n" + options)

        def sim(*args):
            return subprocess.run([tool("chamber-sim"), "--args", "replay-0001.txt"] + list(args),
                                  cwd=s.dir, timeout=60, stdout=subprocess.PIPE,
                                  stderr=subprocess.PIPE)

        run = sim()
        expect_equal(run.returncode, 0, "chamber-sim exit code (%s)" % run.stderr.decode())
        expect(run.stdout.decode("latin-1") == s.read("replay-0001.csv"),
               "chamber-sim reproduces the session on the reloaded rooms")
        rows = s.read("replay-0001.csv").count("\n") - 1
        run = sim("--compare", "replay-0001.csv")
        expect_equal((run.returncode, run.stdout.decode()),
                     (0, "chamber-sim: all %d rows identical to replay-0001.csv\n" % rows),
                     "--compare on the saved trajectory")

        # One bit off in the second row's vy: named by step, body and column.
        lines = s.read("replay-0001.csv").split("\n")
        fields = lines[2].split(",")
        fields[6] = "%.9g" % (float(fields[6]) * (1 + 2 ** -20))
        lines[2] = ",".join(fields)
        with open(s.path("changed.csv"), "w") as f:
            f.write("\n".join(lines))
        run = sim("--compare", "changed.csv")
        expect_equal(run.returncode, 1, "--compare exit code on a difference")
        err = run.stderr.decode()
        expect(err.startswith("chamber-sim: changed.csv:3: step 2, body 0, column vy: the run "
                              "gives '") and err.count("\n") == 1, "the difference: %r" % err)

        # On the container file it was not recorded on: refused, by both.
        replace(s, "0.ctr", files["0.ctr"])
        says = "replay-0001.txt:5: the replay was recorded on another container file than '0.ctr'"
        run = sim()
        expect_equal(run.returncode, 2, "chamber-sim exit code on another container file")
        expect(run.stderr.decode().startswith("chamber-sim: " + says) and
               run.stdout == b"", "chamber-sim's refusal: %r" % run.stderr)
        run = subprocess.run([program(), "--replay", "replay-0001.txt"], cwd=s.dir, env=s.env,
                             timeout=30, stdout=subprocess.PIPE, stderr=subprocess.PIPE)
        expect_equal(run.returncode, 2, "chamber --replay exit code on another container file")
        err = run.stderr.decode()
        expect(err.startswith("chamber: " + says) and err.count("\n") == 1,
               "the program's refusal: %r" % err)


def test_followed_files_replaced_by_directories_and_pipes():
    """Each followed file replaced by a directory, then by a named pipe that
    a writer holds open without writing: each is named with its reason, the
    frames go on (F9 still works), and the real file back is reloaded."""
    files = chamber_files()
    with Session(files) as s:
        s.wait_for_count("Core_MainLoop", 1, timeout=60)
        s.window(timeout=60)
        exports = 0

        def still_answering():
            nonlocal exports
            exports = s.lines().count("Exporting Message Buffer")
            s.hold(["F9"], lambda: s.lines().count("Exporting Message Buffer") > exports,
                   what="F9's export")
            expect(s.running(), "still running")

        def says(line):
            s.wait_for_count(line, 1, timeout=30)
            still_answering()

        def back(name, version, remove):
            """The file back, changed a little for the text files, and
            reloaded, once the program has settled on what stood there."""
            time.sleep(1.2)
            remove(s.path(name))
            if name not in files:
                time.sleep(1.2)  # seen missing, so that what comes next is a change
                return
            content = files[name]
            if name != "0.ctr":
                content += b"\n# back %d\n" % version
            before = len(reload_lines(s))
            replace(s, name, content)
            s.wait_until(lambda: any(l.startswith("Reloaded ") and name in l
                                     for l in reload_lines(s)[before:]),
                         what="%s reloaded" % name)

        held = []
        try:
            for name in ("0.ctr", "chamber.obj", "chamber.mtl", "physics.txt"):
                path = s.path(name)
                if name == "physics.txt":
                    problem = "physics.txt: cannot read it: %s; the settings in force stay"
                else:
                    problem = ("Not reloaded: " + name +
                               " cannot be read: %s; the chamber stays as it was")
                if os.path.exists(path):
                    os.remove(path)
                os.mkdir(path)
                says(problem % "Is a directory")
                back(name, 1, os.rmdir)
                if os.path.exists(path):
                    os.remove(path)
                os.mkfifo(path)
                held.append(os.open(path, os.O_RDWR | os.O_NONBLOCK))
                says(problem % "Is a named pipe")
                back(name, 2, os.remove)
            expect(not any("terminate" in l or "what()" in l for l in s.lines()),
                   "no exception: %r" % s.lines()[-5:])
            quit(s)
        finally:
            for fd in held:
                os.close(fd)


if __name__ == "__main__":
    run_test("live_test.py", globals())
