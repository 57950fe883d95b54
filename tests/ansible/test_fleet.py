"""The velqor.modules Ansible collection against three simulated sites.

Each site is a network namespace with only loopback up and a velqor-sim of ten
modules in it. The inventory has one host per site (ansible_connection=local)
that reaches its site through a wrapper running velqorctl inside the site's
namespace, as a host in that broadcast domain would run it. run.sh starts this
inside a private network namespace, so nothing reaches a real network.

Usage: run.sh VELQORCTL VELQOR_SIM [unittest options]

With VELQOR_ANSIBLE_SERIAL_FIGURE=1 (bench/ansible-rollout-bench.sh) the
roll-out test runs the roll-out again with forks=1 and prints both wall times.
Every host here runs on this machine's cores, so that figure is bound by
Ansible's processor time; VELQOR_ANSIBLE_SIM_DELAY_MS=N makes every simulated
reply wait N ms, as replies and SSH round trips do on a real network.
"""

import json
import os
import re
import shutil
import signal
import subprocess
import sys
import tempfile
import time
import unittest

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.normpath(os.path.join(HERE, "..", ".."))
COLLECTION = os.path.join(SOURCE, "integrations", "ansible")
ROLLOUT = os.path.join(COLLECTION, "examples", "rollout.yml")
SET_TASK = "Set address and Modbus address"

SITES = ("north", "south", "depot")
MACS = ["02-00-00-00-00-%02X" % i for i in range(1, 11)]
# Small waits: every module answers at once on loopback, and the no-reply
# cases should not cost seconds.
REPLY_TIMEOUT = 0.3
RETRIES = 1
# Every write a simulator handled, taken or refused (one request log line each).
WRITE_LINE = re.compile(r" write-net \S+:| device-params \S+: write")

VELQORCTL = VELQOR_SIM = WORK = None
DELAY_MS = os.environ.get("VELQOR_ANSIBLE_SIM_DELAY_MS")
DELAY = ["--delay-ms", DELAY_MS] if DELAY_MS else []
# The serial roll-out proves nothing the parallel one does not: only for the figure.
SERIAL_FIGURE = os.environ.get("VELQOR_ANSIBLE_SERIAL_FIGURE") == "1"
# ctest runs the tests in parts side by side, each a process with sites of its
# own (VELQOR_ANSIBLE_PART): the tests named here, or "rest", every test not
# named. Without it, every test runs.
PARTS = {
    "rollout": ["test_rollout_in_parallel_then_nothing_left_to_change"],
    "refusing": ["test_refusing_site_fails_alone"],
    "modules": ["test_check_mode_shows_the_changes_and_sends_no_write",
                "test_failures_carry_velqorctls_message_and_write_nothing",
                "test_verify_modbus_fails_a_module_that_does_not_answer_after_its_changes"],
}


def wait_for(what, check, seconds=10.0):
    deadline = time.monotonic() + seconds
    while True:
        value = check()
        if value:
            return value
        if time.monotonic() > deadline:
            raise AssertionError("timed out waiting for " + what)
        time.sleep(0.05)


def write_script(path, text):
    with open(path, "w") as f:
        f.write(text)
    os.chmod(path, 0o755)
    return path


class Site(object):
    """A broadcast domain: a network namespace, its simulator and the wrapper
    that runs velqorctl inside it."""

    def __init__(self, name):
        self.name = name
        self.dir = os.path.join(WORK, name)
        os.makedirs(self.dir)
        # The namespace lives as long as this holder, which ends with the test.
        self.holder = subprocess.Popen(
            ["unshare", "-n", "tail", "-s", "0.2", "-f", "/dev/null", "--pid=%d" % os.getpid()],
            stdin=subprocess.DEVNULL,
            stdout=subprocess.DEVNULL,
            stderr=subprocess.DEVNULL,
        )
        own = os.readlink("/proc/self/ns/net")
        self.netns = "/proc/%d/ns/net" % self.holder.pid
        wait_for("the namespace of " + name, lambda: os.readlink(self.netns) != own)
        self.enter(["ip", "link", "set", "lo", "up"])
        self.enter(["ip", "route", "add", "255.255.255.255/32", "dev", "lo"])
        self.velqorctl = write_script(
            os.path.join(self.dir, "velqorctl"),
            "#!/bin/sh\n# velqorctl as the host of site %s runs it\nexec nsenter --net=%s %s \"$@\"\n"
            % (name, self.netns, VELQORCTL),
        )
        self.state_file = os.path.join(self.dir, "state.json")
        self.log_file = os.path.join(self.dir, "sim.log")
        self.sim = None

    def enter(self, cmd):
        subprocess.run(["nsenter", "--net=" + self.netns] + cmd, check=True)

    def start(self, *options):
        """A fresh simulator of ten modules in their first state."""
        self.stop()
        with open(self.log_file, "w") as log:
            # The parent-death signal stops it even when this test is killed.
            self.sim = subprocess.Popen(
                ["nsenter", "--net=" + self.netns, "setpriv", "--pdeathsig", "TERM", VELQOR_SIM,
                 "-n", str(len(MACS)), "--state-file", self.state_file] + DELAY + list(options),
                stdin=subprocess.DEVNULL,
                stdout=log,
                stderr=log,
            )
        wait_for("velqor-sim at " + self.name, lambda: " modules on " in self.log())

    def stop(self):
        if self.sim is not None and self.sim.poll() is None:
            self.sim.terminate()
            self.sim.wait(10)
        self.sim = None

    def close(self):
        self.stop()
        self.holder.kill()
        self.holder.wait()

    def log(self):
        with open(self.log_file, encoding="utf-8", errors="replace") as f:
            return f.read()

    def writes(self):
        return len(WRITE_LINE.findall(self.log()))

    def state(self):
        """The simulator's state dump, asked for with SIGUSR1."""
        if os.path.exists(self.state_file):
            os.remove(self.state_file)
        self.sim.send_signal(signal.SIGUSR1)

        def read():
            try:
                with open(self.state_file, encoding="utf-8") as f:
                    return json.load(f)
            except (OSError, ValueError):
                return None

        return wait_for("the state of " + self.name, read)

    def modules(self):
        return dict((m["mac"], m) for m in self.state()["modules"])

    def addresses(self):
        """What a roll-out sets, per MAC: address, mask, gateway, Modbus address."""
        return dict(
            (mac, (m["netRecord"]["staticIp"], m["netRecord"]["subnetMask"],
                   m["netRecord"]["gateway"], m["deviceParams"]["modbusAddress"]))
            for mac, m in self.modules().items()
        )


class Run(object):
    """One ansible-playbook run: its recorded results and its wall time."""

    def __init__(self, args, rc, stdout, stderr, seconds, record):
        self.args, self.rc, self.seconds = args, rc, seconds
        self.stdout, self.stderr = stdout, stderr
        try:
            with open(record) as f:
                self.doc = json.load(f)
        except (OSError, ValueError):
            raise AssertionError("ansible-playbook recorded no results\n" + self.explain())

    def explain(self):
        return "%s\nexit code %d\nstdout:\n%s\nstderr:\n%s" % (
            " ".join(self.args), self.rc, self.stdout[-6000:], self.stderr[-3000:])

    def stats(self, host):
        return self.doc["stats"][host]

    def result(self, task, host):
        for t in self.doc["tasks"]:
            if t["name"] == task and host in t["hosts"]:
                return t["hosts"][host]
        raise AssertionError("no result of '%s' on %s\n%s" % (task, host, self.explain()))

    def items(self, task, host):
        return self.result(task, host)["results"]


class FleetTest(unittest.TestCase):
    maxDiff = None

    @classmethod
    def setUpClass(cls):
        cls.sites = {}
        for name in SITES:
            cls.sites[name] = Site(name)
        cls.inventory = os.path.join(WORK, "inventory.ini")
        with open(cls.inventory, "w") as f:
            f.write("[velqor_sites]\n")
            for name, site in cls.sites.items():
                f.write("%s velqorctl_path=%s\n" % (name, site.velqorctl))
            f.write("\n[velqor_sites:vars]\nansible_connection=local\n"
                    "ansible_python_interpreter={{ ansible_playbook_python }}\n"
                    "velqor_reply_timeout=%s\nvelqor_retries=%d\n" % (REPLY_TIMEOUT, RETRIES))

    @classmethod
    def tearDownClass(cls):
        for site in cls.sites.values():
            site.close()

    def setUp(self):
        self.scratch = tempfile.mkdtemp(dir=WORK)
        for site in self.sites.values():
            site.start()

    # --- helpers

    def playbook(self, path, *options, forks=3):
        record = os.path.join(self.scratch, "record-%d.json" % len(os.listdir(self.scratch)))
        env = dict(
            os.environ,
            ANSIBLE_CALLBACK_PLUGINS=os.path.join(HERE, "callback_plugins"),
            ANSIBLE_CALLBACKS_ENABLED="record",
            VELQOR_ANSIBLE_RECORD=record,
        )
        args = ["ansible-playbook", "-i", self.inventory, "-f", str(forks)] + list(options) + [path]
        start = time.monotonic()
        p = subprocess.run(args, cwd=self.scratch, env=env, stdin=subprocess.DEVNULL,
                           stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True, timeout=300)
        return Run(args, p.returncode, p.stdout, p.stderr, time.monotonic() - start, record)

    def play(self, tasks, hosts="north", *options):
        """Runs the given tasks as a play of their own."""
        path = os.path.join(self.scratch, "play-%d.yml" % len(os.listdir(self.scratch)))
        text = json.dumps([dict(name="cases", hosts=hosts, gather_facts=False, tasks=tasks)])
        # JSON's NaN is no YAML; YAML's own spelling gives the module a float nan.
        text = re.sub(r"(?<=[:\[,] )NaN(?=[,}\]])", ".nan", text)
        with open(path, "w") as f:
            f.write(text)
        return self.playbook(path, *options)

    def module_task(self, name, **args):
        args.setdefault("velqorctl", self.sites["north"].velqorctl)
        args.setdefault("reply_timeout", REPLY_TIMEOUT)
        args.setdefault("retries", RETRIES)
        return {"name": name, "velqor.modules.velqor_module": args, "ignore_errors": True}

    def table(self, name, subnet):
        """A roll-out table of all thirty modules; returns its path and what
        each site should hold afterwards."""
        expected, lines = {}, ["site,mac,ip,mask,gateway,modbus"]
        for s, site in enumerate(SITES, 1):
            lines.append("# site %s" % site)
            expected[site] = {}
            for i, mac in enumerate(MACS, 1):
                row = ("10.%d.%d.%d" % (s, subnet, 10 + i), "255.255.0.0", "10.%d.%d.1" % (s, subnet),
                       20 * s + i)
                expected[site][mac] = row
                # Colons and spaces as people write them; numbers arrive as text.
                written_mac = mac.replace("-", ":").lower() if i % 2 else mac
                lines.append("%s, %s,%s,%s,%s,%d" % ((site, written_mac) + row))
        path = os.path.join(self.scratch, name)
        with open(path, "w") as f:
            f.write("\n".join(lines) + "\n")
        return path, expected

    def rollout(self, table, *options, forks=3, backups=None):
        return self.playbook(ROLLOUT, "-e", "rollout_csv=" + table,
                             "-e", "backup_root=" + (backups or os.path.join(self.scratch, "backups")),
                             *options, forks=forks)

    def assert_site_done(self, run, site, expected, failing=()):
        items = run.items(SET_TASK, site)
        self.assertEqual(len(items), len(MACS), run.explain())
        for mac, item in zip(MACS, items):
            if mac in failing:
                self.assertTrue(item.get("failed"), "%s %s: %s" % (site, mac, item))
            else:
                self.assertFalse(item.get("failed"), "%s %s: %s" % (site, mac, item))
                self.assertTrue(item["changed"], "%s %s: %s" % (site, mac, item))
        self.assertEqual(self.sites[site].addresses(), expected)

    # --- roll-out

    def test_rollout_in_parallel_then_nothing_left_to_change(self):
        table, expected = self.table("rollout.csv", 50)
        first = dict((name, site.modules()) for name, site in self.sites.items())
        backups = os.path.join(self.scratch, "backups")

        parallel = self.rollout(table, "--diff", backups=backups)
        self.assertEqual(parallel.rc, 0, parallel.explain())
        for name, site in self.sites.items():
            self.assert_site_done(parallel, name, expected[name])
            # One network and one device write per module, nothing more.
            self.assertEqual(site.writes(), 2 * len(MACS), name)
            for item in parallel.items(SET_TASK, name):
                self.assertEqual(item["diff"]["after"]["network"]["staticIp"],
                                 expected[name][item["mac"]][0])

        # Every module was saved on its site's host before it was changed,
        # in files velqorctl can restore from.
        for name in SITES:
            runs = os.listdir(os.path.join(backups, name))
            self.assertEqual(len(runs), 1, runs)
            folder = os.path.join(backups, name, runs[0])
            self.assertEqual(sorted(os.listdir(folder)),
                             sorted("%s.%s.json" % (mac, part) for mac in MACS for part in ("net", "device")))
            for mac in MACS:
                with open(os.path.join(folder, mac + ".net.json")) as f:
                    net = json.load(f)
                with open(os.path.join(folder, mac + ".device.json")) as f:
                    device = json.load(f)
                self.assertEqual(net["format"], 1)
                self.assertEqual(net["staticIp"], first[name][mac]["netRecord"]["staticIp"])
                self.assertEqual(device["modbusAddress"], first[name][mac]["deviceParams"]["modbusAddress"])

        again = self.rollout(table, backups=backups)
        self.assertEqual(again.rc, 0, again.explain())
        for name, site in self.sites.items():
            self.assertEqual(again.stats(name)["changed"], 0, again.explain())
            self.assertEqual(site.writes(), 2 * len(MACS), name)
            self.assertEqual(len(os.listdir(os.path.join(backups, name))), 1)

        if not SERIAL_FIGURE:
            return
        # The same roll-out one site after another, for the figure.
        for site in self.sites.values():
            site.start()
        serial = self.rollout(table, forks=1, backups=os.path.join(self.scratch, "serial-backups"))
        self.assertEqual(serial.rc, 0, serial.explain())
        for name in SITES:
            self.assert_site_done(serial, name, expected[name])
        print("\nroll-out of %d modules at %d sites: %.1f s in 3 forks, %.1f s with forks=1 (%.1fx)"
              % (len(SITES) * len(MACS), len(SITES), parallel.seconds, serial.seconds,
                 serial.seconds / parallel.seconds), file=sys.stderr)

    def test_check_mode_shows_the_changes_and_sends_no_write(self):
        table, expected = self.table("rollout.csv", 60)
        backups = os.path.join(self.scratch, "backups")
        first = dict((name, site.state()) for name, site in self.sites.items())

        run = self.rollout(table, "--check", "--diff", backups=backups)
        self.assertEqual(run.rc, 0, run.explain())
        for name, site in self.sites.items():
            for mac, item in zip(MACS, run.items(SET_TASK, name)):
                self.assertTrue(item["changed"], item)
                ip, mask, gateway, modbus = expected[name][mac]
                first_module = [m for m in first[name]["modules"] if m["mac"] == mac][0]
                self.assertEqual(
                    sorted((c["part"], c["field"], c["to"]) for c in item["changes"]),
                    sorted([("device", "modbusAddress", modbus), ("network", "gateway", gateway),
                            ("network", "staticIp", ip), ("network", "subnetMask", mask)]))
                self.assertEqual(item["diff"]["before"]["network"]["staticIp"],
                                 first_module["netRecord"]["staticIp"])
                self.assertEqual(item["diff"]["after"]["network"]["staticIp"], ip)
                self.assertEqual(item["diff"]["after"]["device"]["modbusAddress"], modbus)
                self.assertEqual(item["backup_files"], [])
            now = site.state()
            # The modules were read, and nothing was written.
            self.assertGreater(now["stats"]["requests"], first[name]["stats"]["requests"])
            self.assertEqual(site.writes(), 0, name)
            self.assertEqual(now["modules"], first[name]["modules"])
        self.assertFalse(os.path.exists(backups))

    def test_refusing_site_fails_alone(self):
        table, expected = self.table("rollout.csv", 70)
        cases = [
            ("one module refuses", ["--refuse-writes", MACS[3]], {MACS[3]}),
            ("every write refused", ["--write-status", "0"], set(MACS)),
        ]
        for case, options, refusing in cases:
            with self.subTest(case):
                for site in self.sites.values():
                    site.start()
                first = self.sites["south"].addresses()
                self.sites["south"].start(*options)

                run = self.rollout(table)
                self.assertNotEqual(run.rc, 0, run.explain())
                for name in ("north", "depot"):
                    self.assertEqual(run.stats(name)["failures"], 0, run.explain())
                    self.assert_site_done(run, name, expected[name])
                self.assertEqual(run.stats("south")["failures"], 1, run.explain())
                south = dict((mac, expected["south"][mac]) for mac in MACS)
                for mac in refusing:
                    south[mac] = first[mac]
                self.assert_site_done(run, "south", south, failing=refusing)
                for mac, item in zip(MACS, run.items(SET_TASK, "south")):
                    if mac in refusing:
                        self.assertEqual((item["rc"], item["reason"]), (3, "refused"))
                        self.assertIn("velqorctl: error: %s refused the network parameters" % mac,
                                      item["msg"])
                        # Saved before the write was tried, and nothing was written.
                        self.assertEqual(len(item["backup_files"]), 2, item)
                        self.assertTrue(all(os.path.isfile(f) for f in item["backup_files"]))
                        self.assertFalse(item["changed"])

    # --- one module, one task

    def test_failures_carry_velqorctls_message_and_write_nothing(self):
        north = self.sites["north"]
        # A velqorctl of a later JSON format: the real one with its number raised.
        later = write_script(
            os.path.join(self.scratch, "velqorctl-format-2"),
            "#!/bin/sh\nout=$(%s \"$@\"); rc=$?\n"
            "printf '%%s\\n' \"$out\" | sed 's/\"format\": 1/\"format\": 2/'\nexit $rc\n" % north.velqorctl)
        missing = os.path.join(self.scratch, "no-velqorctl-here")
        cases = [
            # name, module, arguments, exit code, reason, text in the message
            ("no reply", "velqor_module",
             dict(mac="02-00-00-00-00-42", net={"staticIp": "10.9.0.1"}),
             1, "no reply", "no reply to the network parameter read of 02-00-00-00-00-42 after 2 attempts"),
            ("address out of range", "velqor_module",
             dict(mac=MACS[0], net={"staticIp": "10.9.0.300"}, device={"modbusAddress": 9}),
             2, "bad value", "'10.9.0.300' is not an IPv4 address"),
            ("misspelt key", "velqor_module",
             dict(mac=MACS[0], net={"gatway": "10.9.0.1"}),
             2, "bad value", "did you mean 'gateway'?"),
            ("text that is no number", "velqor_module",
             dict(mac=MACS[0], device={"modbusAddress": "eleven"}),
             2, "bad value", "modbusAddress"),
            ("Modbus address too large", "velqor_module",
             dict(mac=MACS[0], device={"modbusAddress": "256"}),
             2, "bad value", "modbusAddress"),
            ("a static IP no module can have", "velqor_module",
             dict(mac=MACS[0], net={"staticIp": "0.0.0.0"}, force=True),
             2, "bad value", "cannot be a module's static IP"),
            ("the subnet's broadcast address as static IP", "velqor_module",
             dict(mac=MACS[0], net={"staticIp": "10.9.0.255", "subnetMask": "255.255.255.0",
                                    "gateway": "10.9.0.1"}, force=True),
             2, "bad value", "is the broadcast address of the subnet 10.9.0.0/255.255.255.0"),
            ("a mask of 0.0.0.0", "velqor_module",
             dict(mac=MACS[0], net={"subnetMask": "0.0.0.0"}, force=True),
             2, "bad value", "subnetMask: 0.0.0.0 leaves no subnet"),
            ("a Modbus-TCP local port 0", "velqor_module",
             dict(mac=MACS[0], net={"workMode": "server", "connections": [{"localPort": 0}]}),
             2, "bad value", "connections[0].localPort: 0 is no port to listen on"),
            ("a static IP with a leading blank", "velqor_module",
             dict(mac=MACS[0], net={"staticIp": " 10.9.0.1"}),
             2, "bad value", "' 10.9.0.1' is not an IPv4 address"),
            ("a limit that is not a number", "velqor_module",
             dict(mac=MACS[0], device={"tempUpper": float("nan")}),
             2, "bad value", "tempUpper: not a number (.nan); nothing sent"),
            ("a gateway outside the subnet, not forced", "velqor_module",
             dict(mac=MACS[0], net={"gateway": "10.200.0.1"}),
             2, "bad value", "is outside the module's subnet (--force writes it all the same)"),
            ("bad MAC", "velqor_module",
             dict(mac="02-00-00-00-00", device={"modbusAddress": 9}),
             2, "bad value", "02-00-00-00-00"),
            ("a later JSON format", "velqor_module",
             dict(mac=MACS[0], net={"staticIp": "10.9.0.1"}, velqorctl=later),
             None, None, "writes JSON format 2, and this collection reads format 1 only"),
            ("a later JSON format, search", "velqor_search",
             dict(velqorctl=later), None, None, "writes JSON format 2, and this collection reads format 1 only"),
            ("no velqorctl", "velqor_module",
             dict(mac=MACS[0], net={"staticIp": "10.9.0.1"}, velqorctl=missing),
             None, None, "velqorctl not found or not executable: " + missing),
            ("no velqorctl in PATH", "velqor_search",
             dict(velqorctl="velqorctl-that-is-not-installed"),
             None, None, "no 'velqorctl-that-is-not-installed' in PATH"),
        ]
        tasks = []
        for name, module, args, dummy, dummy, dummy in cases:
            args = dict(args, reply_timeout=REPLY_TIMEOUT, retries=RETRIES)
            args.setdefault("velqorctl", north.velqorctl)
            tasks.append({"name": name, "velqor.modules." + module: args, "ignore_errors": True})
        first = north.modules()

        run = self.play(tasks)
        self.assertEqual(run.rc, 0, run.explain())
        for name, dummy, dummy, rc, reason, text in cases:
            with self.subTest(name):
                result = run.result(name, "north")
                self.assertTrue(result.get("failed"), result)
                self.assertIn(text, result["msg"])
                if rc is not None:
                    self.assertEqual((result["rc"], result["reason"]), (rc, reason), result)
        self.assertEqual(north.writes(), 0)
        self.assertEqual(north.modules(), first)

    def test_values_as_text_and_a_restore_from_backup(self):
        north = self.sites["north"]
        mac = MACS[2]
        backups = os.path.join(self.scratch, "backups")
        first = north.modules()[mac]
        # Numbers as text where templates give them, relays both ways, and
        # connections by position.
        values = dict(
            mac=mac.replace("-", ""),
            net={"maxConnections": "2", "ipMode": "static",
                 "connections": [{"localPort": "5020"}, {"targetAddress": "10.3.0.200", "targetPort": 2101}]},
            device={"tempUpper": "25.1", "humCalibration": -0.25, "tempUpperRelay": "none",
                    "humLowerRelay": 2, "modbusAddress": "33"},
            backup_dir=backups,
        )
        run = self.play([self.module_task("change", **values), self.module_task("again", **values)])
        self.assertEqual(run.rc, 0, run.explain())
        change, again = run.result("change", "north"), run.result("again", "north")
        self.assertFalse(change.get("failed"), change)
        self.assertTrue(change["changed"])
        self.assertEqual(change["mac"], mac)
        self.assertEqual(
            sorted(c["field"] for c in change["changes"]),
            sorted(["maxConnections", "connections[0].localPort", "connections[1].targetAddress",
                    "connections[1].targetPort", "tempUpper", "humCalibration", "tempUpperRelay",
                    "humLowerRelay", "modbusAddress"]))
        self.assertFalse(again.get("failed"), again)
        self.assertFalse(again["changed"], again)
        self.assertEqual(again["changes"], [])
        self.assertEqual(north.writes(), 2)

        module = north.modules()[mac]
        net, device = module["netRecord"], module["deviceParams"]
        self.assertEqual((net["maxConnections"], net["connections"][0]["localPort"],
                          net["connections"][1]["targetAddress"], net["connections"][1]["targetPort"]),
                         (2, 5020, "10.3.0.200", 2101))
        self.assertAlmostEqual(device["tempUpper"], 25.1, places=5)
        self.assertEqual((device["humCalibration"], device["tempUpperRelay"], device["humLowerRelay"],
                          device["modbusAddress"]), (-0.25, 0, 2, 33))
        self.assertEqual(change["after"]["device"]["modbusAddress"], 33)
        self.assertEqual(change["before"]["device"]["modbusAddress"], first["deviceParams"]["modbusAddress"])

        # The backups as they are, handed back to the module, restore the
        # record byte for byte.
        restore = dict(
            mac=mac,
            net="{{ lookup('file', '%s/%s.net.json') | from_json }}" % (backups, mac),
            device="{{ lookup('file', '%s/%s.device.json') | from_json }}" % (backups, mac),
        )
        run = self.play([self.module_task("restore", **restore), self.module_task("restored", **restore)])
        self.assertEqual(run.rc, 0, run.explain())
        self.assertTrue(run.result("restore", "north")["changed"], run.result("restore", "north"))
        self.assertFalse(run.result("restored", "north")["changed"], run.result("restored", "north"))
        self.assertEqual(north.modules()[mac], first)

    def test_verify_modbus_fails_a_module_that_does_not_answer_after_its_changes(self):
        north = self.sites["north"]
        # Module 3 refuses Modbus-TCP connections; the others serve at port 502,
        # their Modbus address as unit id.
        north.start("--modbus", "--modbus-refuse", "3")
        cases = [
            # name, module, values, fails, changed, where checked (ip, unit), outcome
            ("moved", 0, dict(net={"staticIp": "192.168.0.201"}, device={"modbusAddress": "41"}),
             False, True, ("192.168.0.201", 41), "answers"),
            ("nothing to change", 1, dict(device={"modbusAddress": 2}),
             False, False, ("192.168.0.102", 2), "answers"),
            ("refusing", 2, dict(device={"modbusAddress": 43}),
             True, True, ("192.168.0.103", 43), "refused"),
            ("now a TCP client", 3, dict(net={"workMode": "client"}),
             True, True, None, "clientMode"),
        ]
        tasks = [self.module_task(name, mac=MACS[i], verify_modbus=True, modbus_timeout=1, **values)
                 for name, i, values, dummy, dummy, dummy, dummy in cases]
        check_mode = self.module_task("check mode", mac=MACS[4], net={"staticIp": "192.168.0.205"},
                                      verify_modbus=True)
        check_mode["check_mode"] = True
        search = {"name": "search", "velqor.modules.velqor_search": {
            "velqorctl": north.velqorctl, "reply_timeout": REPLY_TIMEOUT, "modbus_check": True}}
        run = self.play(tasks + [check_mode, search])
        self.assertEqual(run.rc, 0, run.explain())

        for name, i, dummy, fails, changed, where, outcome in cases:
            with self.subTest(name):
                result = run.result(name, "north")
                self.assertEqual(bool(result.get("failed")), fails, result)
                self.assertEqual(result["changed"], changed, result)
                check = result["modbus"]
                self.assertEqual((check["mac"], check["outcome"], check["answers"]),
                                 (MACS[i], outcome, not fails), check)
                if where:
                    self.assertEqual((check["ip"], check["port"], check["unit"]), (where[0], 502, where[1]))
                if fails:
                    self.assertEqual((result["rc"], result["reason"]), (1, "no Modbus-TCP answer"))
                    self.assertIn("%s does not answer Modbus-TCP after its changes: " % MACS[i], result["msg"])
                    # The changes were made, and the result says which.
                    self.assertTrue(result["changes"], result)
                else:
                    self.assertEqual(len(check["values"]), 1, check)
        # Check mode writes nothing, so it checks nothing.
        result = run.result("check mode", "north")
        self.assertFalse(result.get("failed"), result)
        self.assertNotIn("modbus", result)
        self.assertEqual(north.modules()[MACS[4]]["netRecord"]["staticIp"], "192.168.0.105")

        # The search checks every module it found; those that do not answer fail nothing.
        result = run.result("search", "north")
        self.assertFalse(result.get("failed"), result)
        self.assertEqual(result["modbus_not_answering"], [MACS[2], MACS[3]])
        found = dict((m["mac"], m) for m in result["modules"])
        self.assertEqual(len(found), len(MACS))
        for mac, m in found.items():
            self.assertEqual(m["modbus"]["answers"], mac not in (MACS[2], MACS[3]), m)
        self.assertEqual((found[MACS[0]]["ip"], found[MACS[0]]["modbus"]["ip"]),
                         ("192.168.0.201", "192.168.0.201"))
        self.assertEqual(result["ansible_facts"]["velqor_modules"], result["modules"])

    def test_a_modbus_check_of_a_search_that_finds_nothing_fails(self):
        north = self.sites["north"]
        north.stop()  # nothing answers at this site
        search = {"velqorctl": north.velqorctl, "reply_timeout": REPLY_TIMEOUT}
        run = self.play([
            {"name": "checked", "velqor.modules.velqor_search": dict(search, modbus_check=True),
             "register": "checked", "ignore_errors": True},
            {"name": "gate", "ansible.builtin.assert": {
                "that": "checked.modbus_not_answering | default([]) | length == 0"},
             "when": "checked is succeeded", "ignore_errors": True},
            {"name": "listed", "velqor.modules.velqor_search": search},
        ])
        self.assertEqual(run.rc, 0, run.explain())
        checked = run.result("checked", "north")
        self.assertTrue(checked.get("failed"), checked)
        self.assertEqual(checked["reason"], "no module found")
        self.assertIn("no module answered the search", checked["msg"])
        self.assertIn("velqorctl doctor", checked["msg"])
        self.assertEqual((checked["modules"], checked["modbus_not_answering"]), ([], []))
        # The gate after it never passed.
        self.assertTrue(run.result("gate", "north").get("skipped"), run.result("gate", "north"))
        # A plain search that finds nothing is still a search that ran.
        listed = run.result("listed", "north")
        self.assertFalse(listed.get("failed"), listed)
        self.assertEqual(listed["modules"], [])

    def test_search_lists_every_site_and_flags_shared_macs(self):
        run = self.play([{"name": "search", "velqor.modules.velqor_search": {
            "velqorctl": "{{ velqorctl_path }}", "reply_timeout": REPLY_TIMEOUT}}],
            "velqor_sites", "--check")
        self.assertEqual(run.rc, 0, run.explain())
        for name in SITES:
            result = run.result("search", name)
            self.assertFalse(result["changed"])
            found = result["ansible_facts"]["velqor_modules"]
            self.assertEqual(found, result["modules"])
            self.assertEqual(
                [(m["mac"], m["ip"], m["firmware"], m["adapters"], m["sharedMac"]) for m in found],
                [(mac, "192.168.0.%d" % (100 + i), 258, ["lo"], False) for i, mac in enumerate(MACS, 1)])
            self.assertEqual(result["shared_macs"], [])

        # What velqorctl prints when two modules answer with one MAC, and the
        # bare list older velqorctl versions printed.
        entry = dict(mac=MACS[3], name="m", firmware=258, adapters=["eth1"])
        shared = {"format": 1, "rounds": 2, "modules": [
            dict(entry, ip="10.0.0.4", sharedMac=True), dict(entry, ip="10.0.0.5", sharedMac=False),
            dict(entry, ip="10.0.0.9", sharedMac=True)]}
        shared["modules"][1]["mac"] = MACS[4]
        warning = ("velqorctl: warning: %s answers from 2 addresses (10.0.0.4, 10.0.0.9): "
                   "modules that share a MAC cannot be told apart" % MACS[3])
        cases = [
            ("shared MAC", shared, warning, [MACS[3]], 3),
            ("bare list", shared["modules"][1:2], "", [], 1),
        ]
        tasks = []
        for name, doc, stderr, dummy, dummy in cases:
            fake = write_script(os.path.join(self.scratch, name.replace(" ", "-")),
                                "#!/bin/sh\ncat <<'EOF'\n%s\nEOF\necho '%s' >&2\n" % (json.dumps(doc), stderr))
            tasks.append({"name": name, "velqor.modules.velqor_search": {"velqorctl": fake}})
        run = self.play(tasks)
        self.assertEqual(run.rc, 0, run.explain())
        for name, doc, stderr, macs, count in cases:
            with self.subTest(name):
                result = run.result(name, "north")
                self.assertEqual(result["shared_macs"], macs)
                self.assertEqual(len(result["ansible_facts"]["velqor_modules"]), count)
                if stderr:
                    self.assertIn(stderr, result.get("warnings", []))

    def test_documented_options_are_the_modules_options(self):
        # A module names all the options it takes when given one it does not.
        run = self.play([{"name": m, "velqor.modules." + m: {"no_such_option": 1, "mac": MACS[0], "net": {}}, "ignore_errors": True}
                         for m in ("velqor_search", "velqor_module")])
        for m in ("velqor_search", "velqor_module"):
            with self.subTest(m):
                msg = run.result(m, "north")["msg"]
                taken = re.search(r"Supported parameters include: (.*?)\.?$", msg)
                self.assertIsNotNone(taken, msg)
                doc = subprocess.run(["ansible-doc", "--json", "velqor.modules." + m],
                                     stdout=subprocess.PIPE, check=True, text=True).stdout
                doc = json.loads(doc)["velqor.modules." + m]
                documented = set(doc["doc"]["options"])
                self.assertEqual(set(re.split(r",\s*", taken.group(1))), documented)
                self.assertTrue(doc["examples"].strip())
                self.assertTrue(doc["return"])


class SecondsTextTest(unittest.TestCase):
    def test_times_reach_velqorctl_as_plain_decimals(self):
        sys.path.insert(0, os.path.join(COLLECTION, "plugins", "module_utils"))
        try:
            import velqorctl
        finally:
            sys.path.pop(0)
        cases = {0.00001: "0.00001", 1e-7: "0.0000001", 0.5: "0.5", 1.0: "1", 2: "2",
                 30.25: "30.25", 1e16: "10000000000000000"}
        for seconds, text in cases.items():
            self.assertEqual(velqorctl.seconds_text(seconds), text)


class FleetDocTest(unittest.TestCase):
    def test_fleet_doc_shows_the_playbook_the_tests_run(self):
        with open(ROLLOUT) as f:
            playbook = f.read()
        with open(os.path.join(SOURCE, "docs", "fleet.md")) as f:
            self.assertIn("```yaml\n" + playbook + "```", f.read())


def each_test(suite):
    for test in suite:
        if isinstance(test, unittest.TestSuite):
            yield from each_test(test)
        else:
            yield test


def load_tests(loader, tests, pattern):
    part = os.environ.get("VELQOR_ANSIBLE_PART")
    if not part:
        return tests
    if part != "rest" and part not in PARTS:
        raise SystemExit("unknown VELQOR_ANSIBLE_PART %r: one of %s, rest" % (part, ", ".join(PARTS)))
    named = set(name for names in PARTS.values() for name in names)
    for names in PARTS.values():
        for name in names:
            if not hasattr(FleetTest, name):
                raise SystemExit("PARTS names %s, which is no test" % name)

    def wanted(test):
        name = getattr(test, "_testMethodName", None)
        return name in PARTS[part] if part != "rest" else name not in named

    return unittest.TestSuite(t for t in each_test(tests) if wanted(t))


def main():
    global VELQORCTL, VELQOR_SIM, WORK
    if len(sys.argv) < 3:
        sys.exit("usage: test_fleet.py VELQORCTL VELQOR_SIM [unittest options]")
    VELQORCTL, VELQOR_SIM = (os.path.abspath(p) for p in sys.argv[1:3])
    # A ctest timeout ends this with SIGTERM: clean up as after Ctrl-C (unittest
    # would count a SystemExit as one test's error and go on).
    def interrupt(*dummy):
        raise KeyboardInterrupt

    signal.signal(signal.SIGTERM, interrupt)
    WORK = tempfile.mkdtemp(prefix="velqor-ansible-")
    # Ansible's settings, caches and collections all in the scratch folder:
    # nothing from the user's own configuration, nothing left behind.
    os.environ.update(
        ANSIBLE_CONFIG=os.path.join(WORK, "ansible.cfg"),
        ANSIBLE_HOME=os.path.join(WORK, "ansible-home"),
        ANSIBLE_LOCAL_TEMP=os.path.join(WORK, "ansible-home", "tmp"),
        ANSIBLE_COLLECTIONS_PATH=os.path.join(WORK, "collections"),
        ANSIBLE_NOCOLOR="1",
        ANSIBLE_RETRY_FILES_ENABLED="0",
        LC_ALL="C.UTF-8",
    )
    try:
        open(os.path.join(WORK, "ansible.cfg"), "w").close()
        subprocess.run(["ansible-galaxy", "collection", "build", COLLECTION, "--output-path", WORK],
                       check=True, stdout=subprocess.DEVNULL)
        tarball = [f for f in os.listdir(WORK) if f.endswith(".tar.gz")][0]
        subprocess.run(["ansible-galaxy", "collection", "install", "--offline", "-p",
                        os.path.join(WORK, "collections"), os.path.join(WORK, tarball)],
                       check=True, stdout=subprocess.DEVNULL, stderr=subprocess.DEVNULL)
        result = unittest.main(argv=[sys.argv[0]] + sys.argv[3:], exit=False, verbosity=2).result
    finally:
        for site in getattr(FleetTest, "sites", {}).values():
            site.close()
        shutil.rmtree(WORK, ignore_errors=True)
    sys.exit(0 if result.wasSuccessful() else 1)


if __name__ == "__main__":
    main()
