# Traces of two builds of targetsum-cli on the same random inputs: both are
# run with --trace and must give the same exit code and the same output.
#
#   python3 bench/CompareTraces.py OLD_CLI NEW_CLI COUNT SEED [many]
#
# Targets are drawn log-uniformly from 3 to 90,000 (fewer records for the
# larger ones, so that the traces stay affordable). With "many", 49 to 90
# records and targets up to 5,000 instead: more records than signature bits,
# so that the searches take the paths for inexact signatures.
import hashlib, math, os, random, subprocess, sys, tempfile
INPUT = os.path.join(tempfile.mkdtemp(), "in.txt")
old, new, count, seed = sys.argv[1], sys.argv[2], int(sys.argv[3]), int(sys.argv[4])
many = len(sys.argv) > 5 and sys.argv[5] == "many"
r = random.Random(seed)
same = differ = 0
largest = 0
for i in range(count):
    if many:
        target = int(math.exp(r.uniform(math.log(100), math.log(5000))))
        n = r.randint(49, 90)
    else:
        target = int(math.exp(r.uniform(math.log(3), math.log(90000))))
        n = r.randint(1, 24 if target <= 5000 else 12 if target <= 20000 else 6)
    shape = r.random()
    if shape < 0.4: hi = max(1, target // max(1, n // 2))
    elif shape < 0.7: hi = max(1, target)
    else: hi = r.choice([4, 30, 1000, max(1, target * 2)])
    values = [r.randint(1, hi) for _ in range(n)]
    if r.random() < 0.2: target = max(3, min(5000 if many else 90000, sum(values) + 1))
    target = max(3, target)
    data = "\n".join(map(str, values)) + "\n"
    open(INPUT, "w").write(data)
    outs = []
    for exe in (old, new):
        p = subprocess.run([exe, "--trace", str(target), INPUT], capture_output=True, timeout=600)
        outs.append((p.returncode, hashlib.sha256(p.stdout).hexdigest(), len(p.stdout)))
    if outs[0] == outs[1]:
        same += 1
    else:
        differ += 1
        print("DIFFER", target, values, outs, flush=True)
    largest = max(largest, target)
    if (i + 1) % 100 == 0: print(i + 1, "compared,", differ, "differ", flush=True)
print("inputs", count, "same", same, "differ", differ, "largest target", largest)
