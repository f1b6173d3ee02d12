#!/usr/bin/env python3
"""The Debian package, made from the build and unpacked into a temporary
folder: its programs run from there (Palvoro to its projects screen on the
tests' X display, palvoro-mcp to a tools/list answer), and its desktop entry,
icons and metainfo are what a desktop reads. lintian, appstreamcli and
desktop-file-validate judge it where they are installed.

    package_test.py --root SOURCE --build BUILD

Exit status 77: skipped (something this machine lacks, said on stderr).
"""

import argparse
import gzip
import json
import os
import re
import shutil
import signal
import struct
import subprocess
import sys
import tempfile
import time
import xml.etree.ElementTree as ET

SKIP = 77
failures = []


def check(ok, what):
    if not ok:
        failures.append(what)
        print("FAILED: " + what, file=sys.stderr)
    return ok


def skip(why):
    print("SKIPPED: " + why, file=sys.stderr)
    sys.exit(SKIP)


def eventually(probe, limit):
    end = time.monotonic() + limit
    while time.monotonic() < end:
        got = probe()
        if got:
            return got
        time.sleep(0.1)
    return probe()


def make_package(root, build, out):
    env = dict(os.environ, PALVORO_BUILD_DIR=build, PALVORO_PACKAGE_NO_BUILD="1",
               PALVORO_PACKAGE_COMPRESSION="gzip", PALVORO_PACKAGE_LEVEL="1")
    env.pop("PALVORO_UPDATE_SETTINGS", None)
    run = subprocess.run([os.path.join(root, "scripts", "package"), out], env=env,
                         capture_output=True, text=True, timeout=240)
    if run.returncode != 0:
        print(run.stdout + run.stderr, file=sys.stderr)
        return None
    deb = run.stdout.strip().splitlines()[-1]
    return deb if os.path.isfile(deb) else None


def desktop_groups(path):
    groups, current = {}, None
    with open(path, encoding="utf-8") as f:
        for line in f:
            line = line.rstrip("\n")
            if line.startswith("[") and line.endswith("]"):
                current = groups.setdefault(line[1:-1], {})
            elif "=" in line and current is not None:
                key, value = line.split("=", 1)
                current[key] = value
    return groups


def png_size(path):
    with open(path, "rb") as f:
        head = f.read(24)
    if head[:8] != b"\x89PNG\r\n\x1a\n":
        return None
    return struct.unpack(">II", head[16:24])


def card_faces(root):
    """The faces the cards load by name, as the card fonts list them in
    compositor/src/text/fonts.cpp: the package carries each of them, or the
    cards draw empty boxes where their icons and texts belong."""
    source = open(os.path.join(root, "compositor", "src", "text", "fonts.cpp"), encoding="utf-8").read()
    start = source.find("namespace card_fonts")
    loop = source.find("for (const char* name : {", start)
    if start < 0 or loop < 0:
        return []
    names = source[loop:source.find("})", loop)]
    return re.findall(r'"([^"]+)"', names)


def check_files(tree, root):
    usr = os.path.join(tree, "usr")
    for program in ("Palvoro", "palvoro-mcp"):
        check(os.access(os.path.join(usr, "bin", program), os.X_OK), program + " is on the PATH (/usr/bin)")
    for helper in ("palvoro-recorder", "palvoro-input-access"):
        check(os.access(os.path.join(usr, "libexec", "palvoro", helper), os.X_OK) and
              not os.path.exists(os.path.join(usr, "bin", helper)),
              helper + " is off the PATH, in /usr/libexec/palvoro")
    check_manual_and_policy(usr)
    modules = [n for n in os.listdir(os.path.join(usr, "lib", "palvoro")) if n.startswith("libggml-cpu-")]
    check(len(modules) > 1, "the speech engine's processor modules are in /usr/lib/palvoro")
    fonts = os.path.join(usr, "share", "palvoro", "fonts")
    check(os.path.isfile(os.path.join(fonts, "Figtree-SemiBold.ttf")), "the built-in fonts are in /usr/share/palvoro/fonts")
    faces = card_faces(root)
    if check("Phosphor" in faces and "Inter-Medium" in faces, "the cards' faces are read from their list: " + str(faces)):
        for face in faces:
            check(any(os.path.isfile(os.path.join(fonts, face + ext)) for ext in (".ttf", ".otf")),
                  "the cards' face " + face + " is in /usr/share/palvoro/fonts")
    check(not os.path.exists(os.path.join(usr, "share", "palvoro", "update-settings.json")),
          "a package made without update settings carries none")

    entry = os.path.join(usr, "share", "applications", "palvoro.desktop")
    if check(os.path.isfile(entry), "the desktop entry is installed"):
        groups = desktop_groups(entry)
        main = groups.get("Desktop Entry", {})
        check(main.get("Exec") == "Palvoro %u", "the entry starts Palvoro from the PATH with the link: " + str(main.get("Exec")))
        check("x-scheme-handler/palvoro" in main.get("MimeType", "").split(";"),
              "the entry handles palvoro: links")
        check(main.get("Icon") == "palvoro", "the entry names the icon")
        record = groups.get("Desktop Action new-recording", {})
        check("new-recording" in main.get("Actions", "").split(";") and
              record.get("Exec") == "Palvoro palvoro://new-recording", "the entry has the record action")
        if shutil.which("desktop-file-validate"):
            v = subprocess.run(["desktop-file-validate", entry], capture_output=True, text=True)
            check(v.returncode == 0 and not v.stdout.strip(), "desktop-file-validate accepts the entry: " + v.stdout)

    for size in (16, 22, 24, 32, 48, 64, 128, 256):
        icon = os.path.join(usr, "share", "icons", "hicolor", "%dx%d" % (size, size), "apps", "palvoro.png")
        check(os.path.isfile(icon) and png_size(icon) == (size, size), "the %d-pixel icon is %d by %d" % (size, size, size))

    metainfo = os.path.join(usr, "share", "metainfo", "app.palvoro.Palvoro.metainfo.xml")
    if check(os.path.isfile(metainfo), "the metainfo is installed"):
        text = open(metainfo, encoding="utf-8").read()
        check('<launchable type="desktop-id">palvoro.desktop</launchable>' in text,
              "the metainfo launches the desktop entry")
        check("@VERSION@" not in text and "@DATE@" not in text, "the metainfo names its release")
        if shutil.which("appstreamcli"):
            v = subprocess.run(["appstreamcli", "validate", "--no-net", metainfo], capture_output=True, text=True)
            check(v.returncode == 0, "appstreamcli validate accepts the metainfo:\n" + v.stdout + v.stderr)


def check_update_helper(tree):
    helper = os.path.join(tree, "usr", "libexec", "palvoro", "palvoro-install-update")
    if not check(os.access(helper, os.X_OK), "the update install helper is in /usr/libexec/palvoro"):
        return
    policy = os.path.join(tree, "usr", "share", "polkit-1", "actions", "app.palvoro.Palvoro.install-update.policy")
    if check(os.path.isfile(policy), "the helper's polkit action is installed"):
        import xml.etree.ElementTree as ET
        action = ET.parse(policy).getroot().find("action")
        notes = {a.get("key"): a.text for a in action.findall("annotate")}
        check(notes.get("org.freedesktop.policykit.exec.path") == "/usr/libexec/palvoro/palvoro-install-update",
              "the polkit action is the helper's (exec.path)")
        check("Palvoro" in (action.findtext("message") or ""), "the password dialog says it installs a Palvoro update")
    # Anyone but the administrator is turned away before anything is read.
    run = subprocess.run([helper, "/nonexistent/palvoro.deb", "1", "AAAA"], capture_output=True, text=True,
                         env={"PATH": "/usr/bin:/bin"})
    check(os.geteuid() == 0 or run.returncode == 3, "the helper refuses to run as a person (exit %d)" % run.returncode)


def check_manual_and_policy(usr):
    for page in ("Palvoro", "palvoro-mcp"):
        path = os.path.join(usr, "share", "man", "man1", page + ".1.gz")
        if check(os.path.isfile(path), "the manual page of " + page + " is in /usr/share/man/man1, gzipped"):
            text = gzip.open(path, "rt", encoding="utf-8").read()
            for section in ("SYNOPSIS", "FILES", "ENVIRONMENT"):
                check(".SH " + section in text, page + "(1) has its " + section)
            check("@VERSION@" not in text, page + "(1) names its version")
    policy = os.path.join(usr, "share", "polkit-1", "actions", "app.palvoro.Palvoro.input-access.policy")
    if check(os.path.isfile(policy), "the input grant's polkit actions are installed"):
        root = ET.parse(policy).getroot()
        actions = {a.get("id"): a for a in root.findall("action")}
        for verb in ("grant", "remove"):
            action = actions.get("app.palvoro.Palvoro.input-access." + verb)
            if check(action is not None, "a polkit action for the grant's " + verb):
                notes = {n.get("key"): n.text for n in action.findall("annotate")}
                check(notes.get("org.freedesktop.policykit.exec.path") == "/usr/libexec/palvoro/palvoro-input-access"
                      and notes.get("org.freedesktop.policykit.exec.argv1") == verb,
                      "the " + verb + " action is the helper's with its word: " + str(notes))
        check("every keyboard and mouse" in actions["app.palvoro.Palvoro.input-access.grant"].findtext("message", ""),
              "the grant's password dialog says that it reaches every keyboard and mouse")


def check_command_line(tree, home):
    # --help and --version answer without a display and open no window.
    env = home_env(home)
    env.pop("DISPLAY", None)
    env.pop("WAYLAND_DISPLAY", None)
    for program, flags in (("Palvoro", ("--help", "--version")), ("palvoro-mcp", ("--help", "--version"))):
        for flag in flags:
            run = subprocess.run([os.path.join(tree, "usr", "bin", program), flag], env=env, capture_output=True,
                                 text=True, timeout=30, stdin=subprocess.DEVNULL)
            check(run.returncode == 0 and run.stdout.strip(),
                  "%s %s prints and exits 0 (exit %s): %s" % (program, flag, run.returncode, run.stderr[-300:]))
            if flag == "--help":
                check(program in run.stdout and "--version" in run.stdout, program + " --help prints its usage")
            else:
                check(run.stdout.startswith(program + " "), program + " --version prints its version: " + run.stdout)
    data = os.path.join(home, "data", "Palvoro")
    check(not os.path.exists(os.path.join(data, "instance.lock")) and
          not os.path.exists(os.path.join(data, "palvoro.log")),
          "--help and --version start nothing (no log, no instance lock)")


def check_maintainer_scripts(deb, tmp):
    control = os.path.join(tmp, "control")
    subprocess.run(["dpkg-deb", "-e", deb, control], check=True)
    for script in ("prerm", "postrm"):
        path = os.path.join(control, script)
        check(os.access(path, os.X_OK), "the package has its " + script)
    postrm = os.path.join(control, "postrm")
    if not os.path.isfile(postrm):
        return
    # The rule goes on remove and purge, without udev here (as in a chroot).
    text = open(postrm).read()
    check("/etc/udev/rules.d/70-palvoro-input.rules" in text, "postrm removes the input grant's rule")
    check(subprocess.run(["sh", "-n", postrm]).returncode == 0, "postrm is a shell script sh reads")


def check_lintian(deb):
    if not shutil.which("lintian"):
        print("lintian is not installed: not run", file=sys.stderr)
        return
    v = subprocess.run(["lintian", "--tag-display-limit", "0", deb], capture_output=True, text=True, timeout=240)
    errors = [line for line in v.stdout.splitlines() if line.startswith("E:")]
    check(not errors, "lintian finds no error:\n" + "\n".join(errors))


def check_control(deb):
    fields = subprocess.run(["dpkg-deb", "-f", deb, "Package", "Depends"], capture_output=True, text=True).stdout
    check("Package: palvoro" in fields, "the package is called palvoro")
    depends = fields.split("Depends:", 1)[1] if "Depends:" in fields else ""
    names = [d.strip().split(" ")[0] for d in depends.replace("|", ",").split(",")]
    for needed in ("libc6", "libavcodec59", "libglfw3", "libegl1", "libgl1", "libavdevice59", "libxcursor1",
                   "libxrandr2", "ca-certificates"):
        check(needed in names, "Depends names " + needed)
    for tool in ("cmake", "-dev", "g++", "ninja"):
        check(tool not in depends, "Depends names nothing of the build tools (" + tool + ")")


def home_env(home):
    os.makedirs(os.path.join(home, "runtime"), mode=0o700)
    data = os.path.join(home, "data", "Palvoro")
    os.makedirs(data)
    with open(os.path.join(data, "settings.json"), "w") as f:
        json.dump({"onboarded": True, "outputDir": os.path.join(home, "Videos"), "captureMicrophone": False,
                   "captureSystemAudio": False, "countdown": False}, f)
    env = dict(os.environ)
    env.update(APPDATA=os.path.join(home, "data"), USERPROFILE=home, HOME=home,
               XDG_RUNTIME_DIR=os.path.join(home, "runtime"), XDG_DATA_HOME=os.path.join(home, "share"),
               XDG_CONFIG_HOME=os.path.join(home, "config"), LOCALAPPDATA=os.path.join(home, "local"))
    for name in ("PALVORO_FONT_DIR", "PALVORO_UPDATE_SETTINGS"):
        env.pop(name, None)
    return env


def check_program(tree, home):
    program = os.path.join(tree, "usr", "bin", "Palvoro")
    env = home_env(home)
    access = os.path.join(home, "access.log")
    env["PALVORO_ACCESS_LOG"] = access
    log = open(os.path.join(home, "stderr.txt"), "w")
    app = subprocess.Popen([program], env=env, stdin=subprocess.DEVNULL, stdout=log, stderr=log)

    def projects_window():
        # Its own window only: other programs may show theirs on the tests' display.
        r = subprocess.run(["xdotool", "search", "--all", "--onlyvisible", "--pid", str(app.pid), "--name", "^Projects"],
                           capture_output=True, text=True, env=env)
        return r.stdout.split()

    try:
        shown = eventually(lambda: app.poll() is not None or projects_window(), 60)
        check(app.poll() is None and bool(shown), "the unpacked Palvoro shows its projects screen")
        check(eventually(lambda: os.path.exists(access) and "Connect agent" in open(access, errors="replace").read(), 30),
              "the projects screen draws its buttons")
        lib = os.path.realpath(os.path.join(tree, "usr", "lib", "palvoro"))

        def maps():
            return open("/proc/%d/maps" % app.pid).read() if app.poll() is None else ""
        # The speech engine is loaded after the first frame, with the other
        # libraries the program opens on first use.
        check(eventually(lambda: lib + "/libwhisper.so" in maps(), 60),
              "it runs on the package's own speech engine library, found beside it")
        folder = os.environ.get("PALVORO_TEST_PICTURES")
        if folder and app.poll() is None:
            time.sleep(2)  # the picture only: the first frames settle
            xwd = os.path.join(home, "screen.xwd")
            subprocess.run(["xwd", "-root", "-silent", "-out", xwd], env=env)
            subprocess.run(["ffmpeg", "-v", "error", "-y", "-i", xwd, os.path.join(folder, "package-projects.png")])
    finally:
        if app.poll() is None:
            app.send_signal(signal.SIGTERM)
        try:
            code = app.wait(30)
        except subprocess.TimeoutExpired:
            app.kill()
            code = app.wait()
        log.close()
    check(code == 0, "the unpacked Palvoro quits cleanly (exit %s)" % code)
    # An installed copy is the package's desktop entry's: it writes none.
    apps = os.path.join(home, "share", "applications")
    check(not os.path.isdir(apps) or not os.listdir(apps),
          "the unpacked Palvoro writes no desktop entry of its own: " + str(os.listdir(apps) if os.path.isdir(apps) else ""))
    if failures:
        print(open(os.path.join(home, "stderr.txt"), errors="replace").read()[-4000:], file=sys.stderr)


def check_mcp(tree, home):
    env = home_env(home)
    env.update(PALVORO_AGENT_NO_LAUNCH="1", PALVORO_AGENT_SOCKET=os.path.join(home, "runtime", "nobody-listens"))
    mcp = subprocess.Popen([os.path.join(tree, "usr", "bin", "palvoro-mcp")], env=env, stdin=subprocess.PIPE,
                           stdout=subprocess.PIPE, stderr=subprocess.DEVNULL, text=True)
    requests = [
        {"jsonrpc": "2.0", "id": 1, "method": "initialize",
         "params": {"protocolVersion": "2025-06-18", "capabilities": {},
                    "clientInfo": {"name": "package-test", "version": "1"}}},
        {"jsonrpc": "2.0", "method": "notifications/initialized"},
        {"jsonrpc": "2.0", "id": 2, "method": "tools/list"},
    ]
    tools = None
    try:
        for r in requests:
            mcp.stdin.write(json.dumps(r) + "\n")
        mcp.stdin.flush()
        end = time.monotonic() + 30
        while time.monotonic() < end:
            line = mcp.stdout.readline()
            if not line:
                break
            answer = json.loads(line)
            if answer.get("id") == 2:
                tools = answer.get("result", {}).get("tools")
                break
    finally:
        mcp.stdin.close()
        try:
            mcp.wait(10)
        except subprocess.TimeoutExpired:
            mcp.kill()
            mcp.wait()
    check(bool(tools), "the unpacked palvoro-mcp answers tools/list with its tools")
    if tools:
        check(all(t.get("name") and t.get("inputSchema") for t in tools), "each tool has a name and a schema")


def main():
    parser = argparse.ArgumentParser()
    parser.add_argument("--root", required=True)
    parser.add_argument("--build", required=True)
    args = parser.parse_args()
    for tool in ("dpkg-deb", "dpkg-shlibdeps", "ffmpeg", "xdotool"):
        if not shutil.which(tool):
            skip(tool + " is not installed (scripts/deps installs it)")
    if not os.environ.get("DISPLAY"):
        skip("no X display: run under scripts/test, which starts one")
    with tempfile.TemporaryDirectory(prefix="palvoro-package-") as tmp:
        deb = make_package(args.root, args.build, os.path.join(tmp, "out"))
        if not check(deb is not None, "scripts/package makes the package"):
            return 1
        check(os.path.basename(deb).startswith("palvoro_") and deb.endswith("_amd64.deb"),
              "the package is named palvoro_VERSION_amd64.deb: " + os.path.basename(deb))
        tree = os.path.join(tmp, "unpacked")
        subprocess.run(["dpkg-deb", "-x", deb, tree], check=True)
        check_control(deb)
        check_files(tree, args.root)
        check_update_helper(tree)
        check_maintainer_scripts(deb, tmp)
        check_command_line(tree, os.path.join(tmp, "cli-home"))
        check_mcp(tree, os.path.join(tmp, "mcp-home"))
        check_program(tree, os.path.join(tmp, "home"))
        check_lintian(deb)
    if failures:
        print("%d checks failed" % len(failures), file=sys.stderr)
        return 1
    print("the package builds, unpacks and runs")
    return 0


if __name__ == "__main__":
    sys.exit(main())
