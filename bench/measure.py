#!/usr/bin/env python3
"""Runs one command and prints a JSON line: wall seconds, CPU seconds of the
command and every process it waited for, the peak of the resident memory of
all its processes together (summed resident sets, and summed proportional
sets: shared pages counted once), and the peak size of its temporary folder.

    measure.py LABEL TMPDIR -- COMMAND...

The command gets TMPDIR in its environment; the folder is sampled every
100 ms (du-like walk) along with /proc for the process tree's memory."""
import json, os, resource, subprocess, sys, time


def tree_memory_kib(root):
    """The resident memory of the process tree: the plain sum of every
    process's resident set (pages shared between processes, such as the
    libraries of many ffmpeg runs, counted once per process) and the sum of
    their proportional sets (a shared page split between its sharers), which
    is the memory the tree takes from the machine."""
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
    rss = pss = 0
    todo = [root]
    while todo:
        pid = todo.pop()
        todo.extend(children.get(pid, []))
        try:
            with open(f"/proc/{pid}/status") as f:
                for line in f:
                    if line.startswith("VmRSS:"):
                        rss += int(line.split()[1])
            with open(f"/proc/{pid}/smaps_rollup") as f:
                for line in f:
                    if line.startswith("Pss:"):
                        pss += int(line.split()[1])
        except OSError:
            pass
    return rss, pss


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
    peak_rss = peak_pss = peak_tmp = 0
    while proc.poll() is None:
        rss, pss = tree_memory_kib(proc.pid)
        peak_rss = max(peak_rss, rss)
        peak_pss = max(peak_pss, pss)
        peak_tmp = max(peak_tmp, dir_bytes(tmp))
        time.sleep(0.1)
    wall = time.monotonic() - start
    out = proc.stdout.read().decode(errors="replace").strip()
    # The command's CPU time includes every process it waited for (the
    # export waits for each ffmpeg it starts).
    ru = resource.getrusage(resource.RUSAGE_CHILDREN)
    print(json.dumps({"label": label, "wall": wall, "cpu_children_total": ru.ru_utime + ru.ru_stime,
                      "peak_rss_mib": peak_rss / 1024, "peak_pss_mib": peak_pss / 1024,
                      "peak_tmp_mib": peak_tmp / 2**20, "rc": proc.returncode,
                      "stdout": out[-400:]}))


if __name__ == "__main__":
    main()
