# -*- coding: utf-8 -*-
# Runs velqorctl for the modules of this collection. Every exchange with the
# field modules, every value check and every comparison is velqorctl's; this
# file only builds command lines, reads the JSON velqorctl prints and turns its
# exit codes and messages into module failures.

from __future__ import absolute_import, division, print_function

__metaclass__ = type

import decimal
import json
import os

# The highest JSON format number this collection reads (docs/cli.md: a reader
# must refuse a higher one, since a field may have changed meaning there).
KNOWN_FORMAT = 1

EXIT_REASONS = {
    1: "no reply",
    2: "bad value",
    3: "refused",
    4: "write error",
    130: "interrupted",
}

COMMON_ARGUMENT_SPEC = dict(
    velqorctl=dict(type="str", default="velqorctl"),
    interface=dict(type="list", elements="str"),
    reply_timeout=dict(type="float"),
    retries=dict(type="int"),
)


def error_line(stderr):
    """velqorctl's own message: its last error line, else its last line."""
    lines = [line.strip() for line in (stderr or "").splitlines() if line.strip()]
    for line in reversed(lines):
        if line.startswith("velqorctl: error:"):
            return line
    return lines[-1] if lines else ""


def warning_lines(stderr):
    return [
        line.strip()
        for line in (stderr or "").splitlines()
        if line.strip().startswith("velqorctl: warning:")
    ]


def seconds_text(seconds):
    """A number of seconds as velqorctl reads it: a plain decimal (0.00001,
    never Python's 1e-05)."""
    text = format(decimal.Decimal(repr(float(seconds))), "f")
    return text.rstrip("0").rstrip(".") if "." in text else text


class Velqorctl(object):
    def __init__(self, module):
        self.module = module
        self.program = self._find(module.params["velqorctl"])
        self.options = []
        for name in module.params.get("interface") or []:
            self.options += ["--interface", name]
        if module.params.get("reply_timeout") is not None:
            self.options += ["--reply-timeout", seconds_text(module.params["reply_timeout"])]
        if module.params.get("retries") is not None:
            self.options += ["--retries", str(module.params["retries"])]

    def _find(self, name):
        if os.sep in name:
            path = os.path.expanduser(name)
            if not (os.path.isfile(path) and os.access(path, os.X_OK)):
                self.module.fail_json(msg="velqorctl not found or not executable: %s" % path)
            return path
        found = self.module.get_bin_path(name)
        if not found:
            self.module.fail_json(
                msg="velqorctl not found: no '%s' in PATH on this host; install the velqorctl "
                "package or give its path in the velqorctl option" % name
            )
        return found

    def command(self, args):
        return [self.program] + list(args) + self.options

    def run(self, args, data=None, ok_codes=(0,), **fail_facts):
        """Runs velqorctl; returns (exit code, stdout, stderr). An exit code
        outside ok_codes fails the module with velqorctl's message."""
        cmd = self.command(args)
        rc, out, err = self.module.run_command(cmd, data=data, binary_data=True, encoding="utf-8")
        if rc not in ok_codes:
            self.fail(cmd, rc, err, **fail_facts)
        return rc, out, err

    def fail(self, cmd, rc, stderr, message=None, **facts):
        reason = EXIT_REASONS.get(rc, "failed")
        text = message or error_line(stderr) or "velqorctl ended with exit code %d" % rc
        self.module.fail_json(
            msg="%s (exit code %d: %s)" % (text, rc, reason),
            rc=rc,
            reason=reason,
            cmd=cmd,
            stderr=stderr,
            **facts
        )

    def document(self, text, cmd, **fail_facts):
        """Parses a JSON document velqorctl wrote and checks its format number."""
        try:
            doc = json.loads(text)
        except ValueError as e:
            self.module.fail_json(
                msg="velqorctl printed no JSON document (%s)" % e, cmd=cmd, stdout=text, **fail_facts
            )
        check_format(self.module, doc, self.program, **fail_facts)
        return doc

    def run_json(self, args, data=None, ok_codes=(0,), **fail_facts):
        rc, out, err = self.run(args, data=data, ok_codes=ok_codes, **fail_facts)
        return rc, self.document(out, self.command(args), **fail_facts), err


def modbus_checks(ctl, macs, timeout=None, **fail_facts):
    """Checks the modules of these MACs over Modbus-TCP (velqorctl modbus-check,
    which reads each module's records for where it listens). Returns velqorctl's
    entry of each MAC, by MAC as velqorctl writes it; an entry's "answers" says
    whether the module answered. Exit code 1 only means some did not."""
    args = ["modbus-check"] + list(macs) + ["--json"]
    if timeout is not None:
        args += ["--timeout", seconds_text(timeout)]
    dummy, doc, dummy = ctl.run_json(args, ok_codes=(0, 1), **fail_facts)
    checks = doc.get("modules", []) if isinstance(doc, dict) else []
    return dict((c.get("mac"), c) for c in checks if isinstance(c, dict))


def check_format(module, doc, program, **fail_facts):
    # Files without "format" are format 1, and so was search's bare list.
    if not isinstance(doc, dict):
        return
    number = doc.get("format", 1)
    if isinstance(number, bool) or not isinstance(number, int) or number < 1:
        module.fail_json(msg="velqorctl's JSON carries an unknown format %r" % (number,), **fail_facts)
    if number > KNOWN_FORMAT:
        module.fail_json(
            msg="%s writes JSON format %d, and this collection reads format %d only: fields may "
            "mean something else there. Install the velqor.modules collection that comes with "
            "this velqorctl." % (program, number, KNOWN_FORMAT),
            format=number,
            **fail_facts
        )
