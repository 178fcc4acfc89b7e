#!/usr/bin/env python3
"""Runs one command and prints a JSON line: wall seconds, CPU seconds of the
command and every process it waited for, the peak of the resident memory of
all its processes together, and the peak size of its temporary folder.

    measure.py LABEL TMPDIR -- COMMAND...

The command gets TMPDIR in its environment; the folder is sampled every
100 ms (du-like walk) along with /proc for the process tree's memory."""
import json, os, resource, subprocess, sys, time


def tree_rss_kib(root):
    children = {}
    for pid in os.listdir("/proc"):
        if not pid.isdigit():
            continue
        try:
            with open(f"/proc/{pid}/stat") as f:
                ppid = int(f.read().rsplit(")", 1)[1].split()[1])
            children.setdefault(ppid, []).append(int(pid))
        except OSError:
            pass
    total, todo = 0, [root]
    while todo:
        pid = todo.pop()
        todo.extend(children.get(pid, []))
        try:
            with open(f"/proc/{pid}/status") as f:
                for line in f:
                    if line.startswith("VmRSS:"):
                        total += int(line.split()[1])
        except OSError:
            pass
    return total


def dir_bytes(path):
    total = 0
    for base, _, files in os.walk(path):
        for name in files:
            try:
                total += os.lstat(os.path.join(base, name)).st_blocks * 512
            except OSError:
                pass
    return total


def main():
    label, tmp = sys.argv[1], sys.argv[2]
    cmd = sys.argv[sys.argv.index("--") + 1:]
    os.makedirs(tmp, exist_ok=True)
    env = dict(os.environ, TMPDIR=tmp)
    start = time.monotonic()
    proc = subprocess.Popen(cmd, env=env, stdout=subprocess.PIPE)
    peak_rss = peak_tmp = 0
    while proc.poll() is None:
        peak_rss = max(peak_rss, tree_rss_kib(proc.pid))
        peak_tmp = max(peak_tmp, dir_bytes(tmp))
        time.sleep(0.1)
    wall = time.monotonic() - start
    out = proc.stdout.read().decode(errors="replace").strip()
    # The command's CPU time includes every process it waited for (the
    # export waits for each ffmpeg it starts).
    ru = resource.getrusage(resource.RUSAGE_CHILDREN)
    print(json.dumps({"label": label, "wall": wall, "cpu_children_total": ru.ru_utime + ru.ru_stime,
                      "peak_rss_mib": peak_rss / 1024, "peak_tmp_mib": peak_tmp / 2**20, "rc": proc.returncode,
                      "stdout": out[-400:]}))


if __name__ == "__main__":
    main()
