#!/usr/bin/python
# -*- coding: utf-8 -*-

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r"""
module: velqor_module
short_description: Desired network and device parameters of one Velqor module
version_added: 0.1.0
description:
  - Brings one module, addressed by its MAC, to the network and device
    parameters given, through velqorctl on the managed host. Fields that are
    not given stay as the module has them.
  - First velqorctl checks every value and compares it with what the module
    holds (C(velqorctl apply - --dry-run --json)); a bad value fails before
    anything is sent. Then each part named (network, device) is read
    (C(velqorctl net get MAC --json), C(device get)). A part that differs is
    written (C(velqorctl net set MAC --from -), C(device set)), which velqorctl
    confirms by reading it back, and read again for the result. A part that
    already holds the values is not written, so a second run reports no change.
  - In check mode the module reads and compares only and sends no write; the
    result shows what would change. With C(--diff), the before and after of
    the parts named are shown; in check mode the after is the read record with
    the changes velqorctl names applied.
  - A module that does not answer, refuses a write, or reads back other values
    than were written fails the task with velqorctl's message and exit code
    (1 no reply, 2 bad value, 3 refused, 4 write error). When the network part
    was written and the device part then failed, the task fails with
    C(changed) set.
options:
  mac:
    description:
      - The module's MAC, as C(02-00-00-00-00-01), C(02:00:00:00:00:01) or
        C(020000000001).
    type: str
    required: true
  net:
    description:
      - Network parameters, by the names of C(velqorctl net get --json), for
        example C(ipMode) (C(static) or C(dhcp)), C(staticIp), C(subnetMask),
        C(gateway), C(maxConnections), C(workMode) (C(server) or C(client)) and
        C(connections) (a list of up to eight entries with C(localPort),
        C(targetPort), C(targetAddress); the first is the Modbus-TCP entry).
      - Every key is optional; velqorctl refuses an unknown key and names it.
        A whole C(net get) backup restores the record byte for byte.
      - Whole numbers given as text (C("502")), as templates and CSV files give
        them, are sent as numbers.
    type: dict
  device:
    description:
      - Device parameters, by the names of C(velqorctl device get --json), that is
        C(modbusAddress), C(tempUpper), C(tempLower), C(tempHysteresis),
        C(tempUpperRelay), C(tempLowerRelay), C(humUpper), C(humLower),
        C(humHysteresis), C(humUpperRelay), C(humLowerRelay),
        C(tempCalibration), C(humCalibration).
      - Relay links are C(none), C("1"), C("2") or a raw byte (another byte
        than 0, 1 or 2 only with C(force)). Numbers given as text are sent as
        numbers.
    type: dict
  backup_dir:
    description:
      - Before a part is written, save what the module holds to
        C(MAC.net.json) or C(MAC.device.json) in this folder on the managed
        host (C(velqorctl net get MAC --json --output FILE)); the folder is
        made when missing. C(velqorctl net set MAC --from FILE) restores it.
      - Only parts that are about to be written are saved, and never in check
        mode. An earlier backup of the same module in the folder is replaced,
        so give each run a folder of its own.
    type: path
  force:
    description:
      - Write values velqorctl only questions (a gateway outside the module's
        subnet, a lower limit above the upper one, a negative hysteresis, a
        humidity limit outside 0 to 100, a relay link other than C(none),
        C("1") or C("2") that the module does not hold already), and go on when
        answers for the MAC
        disagree, taking the first (velqorctl C(--force)).
      - Without it such values fail the task with exit code 2 (C(bad value))
        and nothing is written; values velqorctl refuses outright (a static IP
        that is no unicast host address or is its subnet's network or broadcast
        address, a mask of 0.0.0.0 or with gaps, a gateway at the subnet's edge
        or at the module's own IP, a Modbus-TCP local port 0) fail it either
        way, as does a number that is not finite (YAML's C(.nan), C(.inf)).
    type: bool
    default: false
  verify_modbus:
    description:
      - After the changes, check that the module answers Modbus-TCP where its
        parameters now say it listens (C(velqorctl modbus-check MAC --json)),
        that is its static IP, or its current one on DHCP, the local port of
        its first connection entry, its Modbus address as unit id; holding
        register 0 is read, no register is written.
      - A module that does not answer (refused, no answer in time, a wrong
        answer, or the work mode C(client), which listens on nothing) fails the
        task, with C(changed) set when something was written. An exception
        response counts as answering. Runs also when nothing had to change.
      - Not in check mode, which sends no write and so has nothing new to check.
    version_added: 1.2.0
    type: bool
    default: false
  modbus_timeout:
    description:
      - Seconds to wait for the connection and for the answer of the Modbus-TCP
        check (velqorctl C(modbus-check --timeout)); velqorctl's default is 2.
    version_added: 1.2.0
    type: float
extends_documentation_fragment:
  - velqor.modules.velqorctl
attributes:
  check_mode:
    support: full
  diff_mode:
    support: full
author:
  - Velqor developers
"""

EXAMPLES = r"""
- name: Address and Modbus address of one module
  velqor.modules.velqor_module:
    mac: 02-00-00-00-00-01
    net:
      ipMode: static
      staticIp: 10.20.0.11
      subnetMask: 255.255.255.0
      gateway: 10.20.0.1
    device:
      modbusAddress: 11
    backup_dir: /var/lib/velqor/backups/before-renumbering

- name: Alarm limits and relay links
  velqor.modules.velqor_module:
    mac: 02-00-00-00-00-02
    device:
      tempUpper: 35.5
      tempUpperRelay: "1"
      humUpper: 85
      humUpperRelay: none

- name: Modbus-TCP port and a second server
  velqor.modules.velqor_module:
    mac: 02-00-00-00-00-03
    net:
      connections:
        - localPort: 5020
        - targetAddress: 10.20.0.200
          targetPort: 2001

- name: New address, and fail unless the module answers Modbus-TCP there
  velqor.modules.velqor_module:
    mac: 02-00-00-00-00-04
    net: { staticIp: 10.20.0.14 }
    device: { modbusAddress: 14 }
    verify_modbus: true

- name: Every module of this site from a list in host_vars
  velqor.modules.velqor_module:
    mac: "{{ item.mac }}"
    net: { staticIp: "{{ item.ip }}" }
    device: { modbusAddress: "{{ item.modbus }}" }
    velqorctl: /usr/bin/velqorctl
    interface: [eth1]
    reply_timeout: 0.5
  loop: "{{ site_modules }}"
  loop_control:
    label: "{{ item.mac }}"
"""

RETURN = r"""
mac:
  description: The module's MAC as velqorctl writes it.
  returned: success
  type: str
  sample: 02-00-00-00-00-01
changes:
  description: Every field that differed, as velqorctl compared it; in check mode, what would change.
  returned: success, and when a write failed
  type: list
  elements: dict
  contains:
    part:
      description: C(network) or C(device).
      type: str
    field:
      description: The field, with its place in C(connections) where it has one.
      type: str
      sample: connections[0].localPort
    from:
      description: The value the module held.
      type: raw
    to:
      description: The value asked for.
      type: raw
  sample:
    - { part: network, field: staticIp, from: 192.168.0.101, to: 10.20.0.11 }
    - { part: device, field: modbusAddress, from: 1, to: 11 }
before:
  description: >-
    The parts named, as read before any write (C(network) as C(net get --json),
    C(device) as C(device get --json), without C(format)).
  returned: success
  type: dict
  sample: { network: { staticIp: 192.168.0.101, subnetMask: 255.255.255.0 }, device: { modbusAddress: 1 } }
after:
  description: >-
    The same parts as read back after the writes; in check mode, the read
    record with the changes applied.
  returned: success
  type: dict
backup_files:
  description: The backups saved by this run.
  returned: success, and when a write failed
  type: list
  elements: str
  sample: [/var/lib/velqor/backups/run-1/02-00-00-00-00-01.net.json]
messages:
  description: What velqorctl said about the writes, one line each.
  returned: success, and when a write failed
  type: list
  elements: str
  sample: [writing network parameters to 02-00-00-00-00-01, network parameters written]
modbus:
  description: >-
    The Modbus-TCP check after the changes, as C(velqorctl modbus-check --json)
    gives one module: where it was checked (C(ip), C(port), C(unit)), whether it
    C(answers), the C(outcome) (C(answers), C(exception), C(refused),
    C(noAnswer), C(connectFailed), C(closed), C(wrongAnswer), C(clientMode),
    C(noAddress), C(unusableAddress), C(readFailed)), the C(values) read or the exception, the
    time in C(ms), and velqorctl's line as C(text).
  returned: when verify_modbus is set, outside check mode
  type: dict
  sample: { mac: 02-00-00-00-00-04, ip: 10.20.0.14, port: 502, unit: 14, answers: true, outcome: answers, values: [215], ms: 1.9 }
rc:
  description: velqorctl's exit code.
  returned: failure
  type: int
  sample: 3
reason:
  description: >-
    What the exit code means, C(no reply), C(bad value), C(refused) or
    C(write error); C(no Modbus-TCP answer) when verify_modbus failed the task.
  returned: failure
  type: str
  sample: refused
"""

import copy
import json
import math
import os
import re

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.velqor.modules.plugins.module_utils.velqorctl import (
    COMMON_ARGUMENT_SPEC,
    KNOWN_FORMAT,
    Velqorctl,
    modbus_checks,
)

# Keys velqorctl reads as JSON numbers. Templates and CSV files give text
# ("11"), which velqorctl would refuse as the wrong type; a text that is a plain
# decimal number is sent as a number, anything else as it came, for velqorctl
# to judge.
NET_NUMBERS = ("ipModeByte", "maxConnections", "workModeByte")
CONNECTION_NUMBERS = ("localPort", "targetPort")
DEVICE_NUMBERS = (
    "modbusAddress",
    "tempUpper",
    "tempLower",
    "tempHysteresis",
    "humUpper",
    "humLower",
    "humHysteresis",
    "tempCalibration",
    "humCalibration",
)
DECIMAL = re.compile(r"^-?[0-9]+(\.[0-9]+)?$")


def as_number(value):
    if isinstance(value, str) and DECIMAL.match(value.strip()):
        text = value.strip()
        return float(text) if "." in text else int(text)
    return value


def with_numbers(values, keys):
    return dict((k, as_number(v) if k in keys else v) for k, v in values.items())


def desired_net(net):
    result = with_numbers(net, NET_NUMBERS)
    if isinstance(result.get("connections"), list):
        result["connections"] = [
            with_numbers(c, CONNECTION_NUMBERS) if isinstance(c, dict) else c
            for c in result["connections"]
        ]
    return result


def not_finite(values, where=""):
    """The first number JSON cannot carry (YAML's .nan, .inf), as (where, why);
    None when every number is finite."""
    items = values.items() if isinstance(values, dict) else enumerate(values)
    for key, value in items:
        place = "%s[%d]" % (where, key) if isinstance(key, int) else (
            "%s.%s" % (where, key) if where else key)
        if isinstance(value, float) and math.isnan(value):
            return place, "not a number (.nan)"
        if isinstance(value, float) and math.isinf(value):
            return place, "infinite (%s), not a finite number" % (".inf" if value > 0 else "-.inf")
        if isinstance(value, (dict, list)):
            found = not_finite(value, place)
            if found:
                return found
    return None


class Part(object):
    def __init__(self, key, command, desired):
        self.key = key  # its name in velqorctl apply's results
        self.command = command  # velqorctl's command for it
        self.desired = desired
        self.changes = []


def without_format(doc):
    return dict((k, v) for k, v in doc.items() if k != "format")


def set_field(doc, field, value):
    """Puts value at a field velqorctl names, as connections[2].targetPort."""
    path = [int(i) if i else name for name, i in re.findall(r"([A-Za-z]+)|\[([0-9]+)\]", field)]
    node = doc
    for step in path[:-1]:
        try:
            node = node[step]
        except (KeyError, IndexError, TypeError):
            return
    if path and isinstance(node, (dict, list)):
        try:
            node[path[-1]] = value
        except (IndexError, TypeError):
            pass


def main():
    argument_spec = dict(
        mac=dict(type="str", required=True),
        net=dict(type="dict"),
        device=dict(type="dict"),
        backup_dir=dict(type="path"),
        force=dict(type="bool", default=False),
        verify_modbus=dict(type="bool", default=False),
        modbus_timeout=dict(type="float"),
    )
    argument_spec.update(COMMON_ARGUMENT_SPEC)
    module = AnsibleModule(
        argument_spec=argument_spec,
        required_one_of=[("net", "device")],
        supports_check_mode=True,
    )
    p = module.params

    parts = []
    if p["net"] is not None:
        parts.append(Part("network", "net", desired_net(p["net"])))
    if p["device"] is not None:
        parts.append(Part("device", "device", with_numbers(p["device"], DEVICE_NUMBERS)))

    ctl = Velqorctl(module)
    mac = p["mac"]

    # velqorctl checks the values and compares them with the module's: a bad
    # value ends here with nothing sent, and only parts that differ are written.
    entry = {"mac": mac}
    for part in parts:
        entry[part.command] = part.desired
    unsent = not_finite(dict((part.command, part.desired) for part in parts))
    if unsent:
        module.fail_json(msg="%s: %s; nothing sent" % unsent, rc=2, reason="bad value", mac=mac)
    plan = json.dumps({"format": KNOWN_FORMAT, "modules": [entry]}, allow_nan=False)
    force = ["--force"] if p["force"] else []
    args = ["apply", "-", "--dry-run", "--json"] + force
    rc, out, err = ctl.run(args, data=plan, ok_codes=(0, 1, 2, 3))
    if rc == 2 and not out.strip():
        # The plan itself was refused: no results, only the message.
        ctl.fail(ctl.command(args), rc, err, mac=mac)
    result = ctl.document(out, ctl.command(args))
    try:
        found = result["modules"][0]
    except (KeyError, IndexError, TypeError):
        found = {}
    mac = found.get("mac", mac)
    for part in parts:
        outcome = found.get(part.key) or {}
        if outcome.get("result") == "failed":
            ctl.fail(ctl.command(args), rc or 1, err, message=outcome.get("error"), mac=mac)
        part.changes = outcome.get("changes") or []
    if rc != 0:
        ctl.fail(ctl.command(args), rc, err, mac=mac)

    backup_dir = p["backup_dir"]
    if backup_dir and not module.check_mode and any(part.changes for part in parts):
        try:
            os.makedirs(backup_dir, exist_ok=True)
        except OSError as e:
            module.fail_json(msg="cannot make the backup folder %s: %s" % (backup_dir, e), mac=mac)

    before, backups = {}, []
    for part in parts:
        args = [part.command, "get", mac, "--json"]
        if backup_dir and not module.check_mode and part.changes:
            path = os.path.join(backup_dir, "%s.%s.json" % (mac, part.command))
            ctl.run(args + ["--output", path], mac=mac)
            backups.append(path)
            with open(path, "r", encoding="utf-8") as f:
                text = f.read()
        else:
            dummy, text, dummy = ctl.run(args, mac=mac)
        before[part.key] = without_format(ctl.document(text, ctl.command(args), mac=mac))

    changes = [dict(part=part.key, **c) for part in parts for c in part.changes]
    after = copy.deepcopy(before)
    messages = []

    if module.check_mode:
        for part in parts:
            for c in part.changes:
                set_field(after[part.key], c.get("field", ""), c.get("to"))
    else:
        for part in parts:
            if not part.changes:
                continue
            values = dict(part.desired, format=KNOWN_FORMAT)
            # A failure shows what was asked and saved, not whole records.
            facts = dict(
                mac=mac,
                changed=after != before,
                changes=changes,
                backup_files=backups,
                messages=messages,
            )
            dummy, dummy, err = ctl.run(
                [part.command, "set", mac, "--from", "-"] + force, data=json.dumps(values), **facts
            )
            messages += [line for line in err.splitlines() if line.strip()]
            args = [part.command, "get", mac, "--json"]
            dummy, text, dummy = ctl.run(args, **dict(facts, changed=True))
            after[part.key] = without_format(ctl.document(text, ctl.command(args), mac=mac))

    changed = bool(changes) if module.check_mode else after != before
    facts = dict(
        changed=changed,
        mac=mac,
        changes=changes,
        before=before,
        after=after,
        backup_files=backups,
        messages=messages,
        diff=dict(
            before=before,
            after=after,
            before_header="%s as read" % mac,
            after_header="%s %s" % (mac, "as it would be" if module.check_mode else "as read back"),
        ),
    )

    if p["verify_modbus"] and not module.check_mode:
        # velqorctl reads the module again: the check goes where it listens now.
        check = modbus_checks(ctl, [mac], p["modbus_timeout"], **facts).get(mac)
        if check is None:
            module.fail_json(msg="velqorctl gave no Modbus-TCP check of %s" % mac, **facts)
        facts["modbus"] = check
        if not check.get("answers"):
            module.fail_json(
                msg="%s does not answer Modbus-TCP after its changes: %s"
                % (mac, check.get("text") or check.get("outcome")),
                rc=1,
                reason="no Modbus-TCP answer",
                **facts
            )

    module.exit_json(**facts)


if __name__ == "__main__":
    main()
