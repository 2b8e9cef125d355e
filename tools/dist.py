#!/usr/bin/env python3
"""Release archives: builds the engine for every target from a clean copy of the last commit, checks
that each binary prints the bench signature, and packs one archive per target into dist/ with a
SHA256SUMS beside them. The WebAssembly target gives two: tolvane-<v>-wasm.tar.gz (the engine
under Node.js in its two builds, without threads and with them, the module and its workers) and
the npm package, tolvane-<v>.0.tgz, as npm packs it.

usage: tools/dist.py [--jobs N] [--targets T,...] [--out DIR] [--work DIR] [--no-check]

The archives are reproducible: two runs on one commit, in different directories and at different
times, give the same bytes. Everything that could differ is pinned: the source is the commit, not
the work tree; the paths of the source and build directories are mapped away in what the compiler
records (-ffile-prefix-map); the Windows linker writes no time stamp; the binaries are stripped;
and the archives list their members in one order, with the commit's time, owner 0 and fixed modes.
SOURCE_DATE_EPOCH, when set, stands for the commit's time.
"""
import argparse
import concurrent.futures
import gzip
import hashlib
import io
import json
import os
import re
import shutil
import subprocess
import sys
import tarfile
import time
import zipfile

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))

# name in the archive's file name, toolchain file, archive kind. The first four are the
# deliverable builds; the ARM one is the checking build (its toolchain file says so).
TARGETS = [
    ("linux-x86_64", "x86_64-linux-gnu", "tar.gz"),
    ("linux-i686", "i686-linux-gnu", "tar.gz"),
    ("linux-armhf", "arm-linux-gnueabihf", "tar.gz"),
    ("linux-aarch64", "aarch64-linux-gnu", "tar.gz"),
    ("win32", "i686-w64-mingw32", "zip"),
    ("win64", "x86_64-w64-mingw32", "zip"),
    ("wasm", None, "tar.gz"),
]
# The WebAssembly build's files in its archive (the npm package's own list is in its package.json):
# package.json makes Node.js take the .js files as the modules they are.
# The WebAssembly archive holds the npm package's files, as its package.json lists them (the
# documents come with every archive), the package.json itself and the launcher with a plain name;
# the two launchers are programs.
def wasm_files():
    with open(os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "wasm",
                           "package.json")) as f:
        listed = [n for n in json.load(f)["files"] if n not in ("README.md", "LICENSE")]
    programs = {"tolvane-uci.js", "tolvane"}
    return [(n, 0o755 if n in programs else 0o644) for n in listed + ["package.json", "tolvane"]]


# Emscripten's optimiser needs the acorn module of Debian's Node.js (see the Makefile).
EM_NODE_PATH = "/usr/share/nodejs"
DOCS = ["README.md", "LICENSE"]
BENCH_TOTAL = re.compile(r"^nodes = (\d+)\ttime = [0-9.]+\r?$", re.MULTILINE)
# Zip stores local times from 1980 on, with two-second steps.
ZIP_EPOCH = 315532800


def log(text):
    print(f"dist: {text}", flush=True)


def run(cmd, **kwargs):
    subprocess.run(cmd, check=True, **kwargs)


def git(*args):
    return subprocess.run(["git", "-C", ROOT, *args], check=True, capture_output=True,
                          text=True).stdout


def is_git_tree():
    return subprocess.run(["git", "-C", ROOT, "rev-parse", "--is-inside-work-tree"],
                          capture_output=True).returncode == 0


def version():
    text = open(os.path.join(ROOT, "CMakeLists.txt")).read()
    m = re.search(r"project\(tolvane VERSION (\S+)", text)
    if not m:
        sys.exit("dist: no project version in CMakeLists.txt")
    return m.group(1)


def source_date_epoch(in_git):
    if os.environ.get("SOURCE_DATE_EPOCH"):
        return int(os.environ["SOURCE_DATE_EPOCH"])
    if in_git:
        return int(git("log", "-1", "--format=%ct").strip())
    sys.exit("dist: no git history to date the release: set SOURCE_DATE_EPOCH")


def clean_source(work, in_git):
    """The tree the release is built from: the last commit, exported, when there is one."""
    if not in_git:
        log("not a git work tree: building the tree as it is")
        return ROOT
    if git("status", "--porcelain", "--untracked-files=no").strip():
        log("the work tree has uncommitted changes: the release is built from the last commit")
    src = os.path.join(work, "src")
    os.makedirs(src)
    archive = subprocess.run(["git", "-C", ROOT, "archive", "--format=tar", "HEAD"], check=True,
                             capture_output=True).stdout
    with tarfile.open(fileobj=io.BytesIO(archive)) as tar:
        tar.extractall(src)
    return src


def build(src, work, target, toolchain, epoch, jobs):
    """Configures and builds one target from nothing; returns its build directory."""
    out = os.path.join(work, target)
    env = dict(os.environ, SOURCE_DATE_EPOCH=str(epoch), LC_ALL="C", TZ="UTC")
    # Read by CMake on a first configure, before the toolchain file's own flags.
    env["CXXFLAGS"] = f"-ffile-prefix-map={src}=. -ffile-prefix-map={out}=."
    env["LDFLAGS"] = "-s"
    for name in ("CFLAGS", "CPPFLAGS"):
        env.pop(name, None)
    if target == "wasm":
        env["NODE_PATH"] = EM_NODE_PATH + (":" + env["NODE_PATH"] if env.get("NODE_PATH") else "")
        run(["emcmake", "cmake", "-S", src, "-B", out, "-DCMAKE_BUILD_TYPE=Release",
             "-DTOLVANE_TESTS=OFF"], env=env, stdout=subprocess.DEVNULL)
        # Asyncify names the functions it found inlined: expected, and not worth a line here.
        # Both builds, without threads and with them.
        run(["cmake", "--build", out, "-j", str(jobs), "--target", "tolvane", "tolvane_threads"],
            env=env, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        # npm pack gives every member the same time and normalised modes: the same files make
        # the same bytes.
        run(["npm", "pack", "--silent"], cwd=out, env=env, stdout=subprocess.DEVNULL)
        return out
    toolchain_file = f"{src}/toolchains/{toolchain}.cmake"
    run(["cmake", "-S", src, "-B", out, f"-DCMAKE_TOOLCHAIN_FILE={toolchain_file}",
         "-DTOLVANE_TESTS=OFF"], env=env, stdout=subprocess.DEVNULL)
    targets = ["tolvane"] + (["winpipe"] if target.startswith("win") else [])
    run(["cmake", "--build", out, "-j", str(jobs), "--target", *targets], env=env,
        stdout=subprocess.DEVNULL)
    return out


def binary_of(out):
    names = [n for n in os.listdir(out) if re.fullmatch(r"tolvane-[a-z0-9_]+(\.exe)?", n)]
    if len(names) != 1:
        sys.exit(f"dist: no single engine binary in {out}: {names}")
    return os.path.join(out, names[0])


def runner_of(out):
    """The build's command that starts the engine, through its emulator where it needs one (the
    WebAssembly build through Node.js, behind its launcher)."""
    names = [n for n in os.listdir(out) if re.fullmatch(r"tolvane-[a-z0-9_]+-run", n)]
    return os.path.join(out, names[0] if names else "tolvane")


def npm_package(out):
    names = [n for n in os.listdir(out) if re.fullmatch(r"tolvane-[0-9.]+\.tgz", n)]
    if len(names) != 1:
        sys.exit(f"dist: no single npm package in {out}: {names}")
    return os.path.join(out, names[0])


def check(target, out, signature, ver):
    """The binary's bench total and its name for itself; returns (bench line, problems). The
    WebAssembly launcher runs the build with threads by itself, and the one without when told."""
    runner = runner_of(out)
    problems = []
    builds = [{}, {"TOLVANE_THREADS": "0"}] if target == "wasm" else [{}]
    for settings in builds:
        bench = subprocess.run([runner, "bench"], stdin=subprocess.DEVNULL, capture_output=True,
                               timeout=1800, env=dict(os.environ, **settings))
        text = bench.stdout.decode("latin-1")
        m = BENCH_TOTAL.search(text)
        line = m.group(0).rstrip("\r") if m else "(no bench total)"
        what = f"bench{''.join(f' ({k}={v})' for k, v in settings.items())}"
        if bench.returncode != 0 or not m:
            problems.append(f"{what}: exit status {bench.returncode}, output ends {text[-300:]!r}")
        elif int(m.group(1)) != signature:
            problems.append(f"{what}: total {m.group(1)}, signature {signature}")
    uci = subprocess.run([runner], input=b"uci\nquit\n", capture_output=True, timeout=300)
    if f"id name Tolvane {ver}" not in uci.stdout.decode("latin-1"):
        problems.append(f"uci does not name version {ver}: {uci.stdout[:200]!r}")
    return line, problems


def tar_gz(path, top, members, epoch):
    """members: (name in the archive, file, mode). gzip's header carries no name and no time."""
    with open(path, "wb") as raw:
        with gzip.GzipFile(filename="", mode="wb", fileobj=raw, mtime=epoch,
                           compresslevel=9) as gz:
            with tarfile.open(fileobj=gz, mode="w", format=tarfile.GNU_FORMAT) as tar:
                entries = [(top + "/", None, 0o755)] + [(f"{top}/{n}", f, m)
                                                        for n, f, m in sorted(members)]
                for name, file, mode in entries:
                    info = tarfile.TarInfo(name.rstrip("/"))
                    info.mtime, info.mode = epoch, mode
                    info.uid = info.gid = 0
                    info.uname = info.gname = "root"
                    if file is None:
                        info.type = tarfile.DIRTYPE
                        tar.addfile(info)
                    else:
                        data = open(file, "rb").read()
                        info.size = len(data)
                        tar.addfile(info, io.BytesIO(data))


def zip_file(path, top, members, epoch):
    stamp = time.gmtime(max(epoch, ZIP_EPOCH))[:6]
    with zipfile.ZipFile(path, "w") as z:
        entries = [(top + "/", None, 0o755)] + [(f"{top}/{n}", f, m) for n, f, m in sorted(members)]
        for name, file, mode in entries:
            info = zipfile.ZipInfo(name, date_time=stamp)
            info.create_system = 3  # Unix, so that the modes below are read
            if file is None:
                info.external_attr = (0o040000 | mode) << 16 | 0x10
                z.writestr(info, b"")
            else:
                info.external_attr = (0o100000 | mode) << 16
                info.compress_type = zipfile.ZIP_DEFLATED
                z.writestr(info, open(file, "rb").read(), compresslevel=9)


def sha256(path):
    h = hashlib.sha256()
    with open(path, "rb") as f:
        for block in iter(lambda: f.read(1 << 20), b""):
            h.update(block)
    return h.hexdigest()


def web_archive(src, wasm_out, work, out_dir, ver, epoch):
    """tolvane-<v>-web.tar.gz: the page's static folder (tools/web.py) on the WebAssembly build;
    returns its SHA256SUMS line."""
    folder = os.path.join(work, "web")
    run([sys.executable, os.path.join(src, "tools", "web.py"), "--engine", wasm_out, "--out", folder],
        stdout=subprocess.DEVNULL)
    members = [(d, os.path.join(src, d), 0o644) for d in DOCS if d != "LICENSE"]
    for parent, dirs, files in os.walk(folder):
        rel = os.path.relpath(parent, folder)
        members += [(os.path.normpath(os.path.join(rel, d)) + "/", None, 0o755) for d in dirs]
        members += [(os.path.normpath(os.path.join(rel, f)), os.path.join(parent, f), 0o644)
                    for f in files]
    path = os.path.join(out_dir, f"tolvane-{ver}-web.tar.gz")
    tar_gz(path, f"tolvane-{ver}-web", members, epoch)
    return f"{sha256(path)}  {os.path.basename(path)}\n"


def main():
    names = [t[0] for t in TARGETS]
    ap = argparse.ArgumentParser(description=__doc__.split("\n")[0])
    ap.add_argument("--jobs", type=int, default=os.cpu_count() or 2)
    ap.add_argument("--targets", default=",".join(names), help="some of " + ", ".join(names))
    ap.add_argument("--out", default=os.path.join(ROOT, "dist"))
    ap.add_argument("--work", default=os.path.join(ROOT, "build-dist"))
    ap.add_argument("--no-check", action="store_true", help="leave out the bench runs")
    args = ap.parse_args()
    chosen = [t for t in TARGETS if t[0] in args.targets.split(",")]
    unknown = set(args.targets.split(",")) - set(names)
    if unknown or not chosen:
        sys.exit(f"dist: unknown targets {sorted(unknown)}; known: {', '.join(names)}")

    os.umask(0o022)
    start = time.monotonic()
    in_git = is_git_tree()
    ver, epoch = version(), source_date_epoch(in_git)
    signature = int(open(os.path.join(ROOT, "tests", "bench.sig")).read().split()[0])
    work, out_dir = os.path.abspath(args.work), os.path.abspath(args.out)
    shutil.rmtree(work, ignore_errors=True)
    os.makedirs(work)
    src = clean_source(work, in_git)
    log(f"Tolvane {ver}, dated {time.strftime('%Y-%m-%d %H:%M:%S', time.gmtime(epoch))} UTC")

    builds = {}
    for target, toolchain, _ in chosen:
        t0 = time.monotonic()
        builds[target] = build(src, work, target, toolchain, epoch, args.jobs)
        log(f"{target}: built in {time.monotonic() - t0:.0f} s")

    failed = False
    if not args.no_check:
        log("every target built; checking each binary")
        for arch in ("win32", "win64"):
            if arch in builds:
                run([os.path.join(src, "toolchains", "wine-run.sh"), arch, "--init"])
        with concurrent.futures.ThreadPoolExecutor(max(1, min(args.jobs, len(builds)))) as pool:
            checks = {t: pool.submit(check, t, o, signature, ver) for t, o in builds.items()}
            for target, future in checks.items():
                line, problems = future.result()
                log(f"{target}: {line}" + ("" if not problems else "  FAILED"))
                for p in problems:
                    log(f"{target}: {p}")
                failed |= bool(problems)
    if failed:
        sys.exit("dist: a release binary failed its check; no archives written")

    os.makedirs(out_dir, exist_ok=True)
    for name in os.listdir(out_dir):
        if name == "SHA256SUMS" or re.fullmatch(r"tolvane-.*\.(tar\.gz|zip|tgz)", name):
            os.remove(os.path.join(out_dir, name))
    sums = []
    for target, _, kind in chosen:
        top = f"tolvane-{ver}-{target}"
        exe = "tolvane.exe" if kind == "zip" else "tolvane"
        if target == "wasm":
            members = [(n, os.path.join(builds[target], n), m) for n, m in wasm_files()]
            package = npm_package(builds[target])
            shutil.copyfile(package, os.path.join(out_dir, os.path.basename(package)))
            sums.append(f"{sha256(package)}  {os.path.basename(package)}\n")
        else:
            members = [(exe, binary_of(builds[target]), 0o755)]
        members += [(d, os.path.join(src, d), 0o644) for d in DOCS]
        path = os.path.join(out_dir, f"{top}.{kind}")
        (zip_file if kind == "zip" else tar_gz)(path, top, members, epoch)
        sums.append(f"{sha256(path)}  {os.path.basename(path)}\n")
    if "wasm" in builds:
        sums.append(web_archive(src, builds["wasm"], work, out_dir, ver, epoch))
    with open(os.path.join(out_dir, "SHA256SUMS"), "w") as f:
        f.writelines(sorted(sums, key=lambda s: s.split()[1]))
    log(f"{len(sums)} archives in {out_dir} ({time.monotonic() - start:.0f} s):")
    sys.stdout.write("".join(sorted(sums, key=lambda s: s.split()[1])))


if __name__ == "__main__":
    main()
