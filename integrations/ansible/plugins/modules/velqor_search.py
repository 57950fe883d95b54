#!/usr/bin/python
# -*- coding: utf-8 -*-

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r"""
module: velqor_search
short_description: Find the Velqor modules in the managed host's broadcast domain
version_added: 0.1.0
description:
  - Runs C(velqorctl search --json) on the managed host and returns every
    module that answered, as the fact C(velqor_modules).
  - A search is a broadcast on UDP port 1901 and reaches only the broadcast
    domains of the host's adapters. Run it on one host in each domain.
  - Sends only searches, so it runs in check mode as well, and never reports a
    change.
  - Two modules that answer with one MAC from different addresses are listed
    once for each address and flagged (C(sharedMac)); the module also warns.
    Such modules cannot be told apart by anything that addresses them by MAC.
options:
  rounds:
    description:
      - At most this many search rounds (velqorctl C(--rounds), 1 to 100,
        default 3). A round that hears no module not heard before ends the
        search early (two such rounds in a row when replies were dropped for
        a full receive queue).
    type: int
  modbus_check:
    description:
      - Also check every module found over Modbus-TCP (C(velqorctl
        modbus-check MAC... --json)), where its parameters say it listens; each
        entry of C(modules) then carries the check as C(modbus).
      - A module that does not answer does not fail the task; it is named in
        C(modbus_not_answering).
      - A search that finds no module fails the task when this is set, since
        with nothing checked C(modbus_not_answering) would be empty as if every
        module answered. C(velqorctl doctor) on the host tells why a search
        finds nothing.
    version_added: 1.2.0
    type: bool
    default: false
  modbus_timeout:
    description:
      - Seconds to wait for the connection and for the answer of each
        Modbus-TCP check (velqorctl C(modbus-check --timeout)); velqorctl's
        default is 2.
    version_added: 1.2.0
    type: float
extends_documentation_fragment:
  - velqor.modules.velqorctl
attributes:
  check_mode:
    support: full
  diff_mode:
    support: none
author:
  - Velqor developers
"""

EXAMPLES = r"""
- name: Find the modules at this site
  velqor.modules.velqor_search:
    interface: [eth1]
    reply_timeout: 0.5

- name: Show what answered
  ansible.builtin.debug:
    msg: "{{ item.mac }} {{ item.ip }} {{ item.name }}"
  loop: "{{ velqor_modules }}"

- name: Find the modules and check that each answers Modbus-TCP
  velqor.modules.velqor_search:
    modbus_check: true
  register: found

- name: Stop when a module does not answer Modbus-TCP
  ansible.builtin.assert:
    that: found.modbus_not_answering | length == 0
    fail_msg: "no Modbus-TCP answer from {{ found.modbus_not_answering | join(', ') }}"

- name: Stop when two modules share a MAC
  ansible.builtin.assert:
    that: velqor_modules | selectattr('sharedMac') | list | length == 0
    fail_msg: "modules share a MAC: {{ velqor_modules | selectattr('sharedMac') | map(attribute='mac') | unique | join(', ') }}"
"""

RETURN = r"""
modules:
  description: Every module that answered, one entry per MAC and address, sorted by IP.
  returned: success
  type: list
  elements: dict
  contains:
    ip:
      description: The address the module reports.
      type: str
      sample: 192.168.0.101
    mac:
      description: The module's MAC, as velqorctl writes it.
      type: str
      sample: 02-00-00-00-00-01
    name:
      description: The module's name, as it came.
      type: str
    firmware:
      description: The firmware version number.
      type: int
      sample: 258
    adapters:
      description: The adapters of the managed host through which the module answered.
      type: list
      elements: str
      sample: [eth1]
    sharedMac:
      description: Another module answers with this MAC from another address.
      type: bool
    sharedIp:
      description: >-
        The MACs of the other modules that answer from this module's IP (at
        most 100); empty when none does.
      type: list
      elements: str
    modbus:
      description: >-
        With modbus_check, the module's Modbus-TCP check as C(velqorctl
        modbus-check --json) gives it: C(ip), C(port), C(unit), whether it
        C(answers), the C(outcome), the C(values) or the exception, C(ms) and
        velqorctl's line as C(text).
      type: dict
      returned: when modbus_check is set
  sample:
    - ip: 192.168.0.101
      mac: 02-00-00-00-00-01
      name: "温湿度模块-1"
      firmware: 258
      adapters: [eth1]
      sharedMac: false
      sharedIp: []
shared_macs:
  description: The MACs that answered from more than one address.
  returned: success
  type: list
  elements: str
  sample: [02-00-00-00-00-04]
modbus_not_answering:
  description: With modbus_check, the MACs of the modules that did not answer Modbus-TCP.
  returned: when modbus_check is set
  type: list
  elements: str
  sample: [02-00-00-00-00-03]
rounds:
  description: How many search rounds were sent.
  returned: success
  type: int
  sample: 2
ansible_facts:
  description: Facts set for the managed host.
  returned: success
  type: dict
  contains:
    velqor_modules:
      description: The same list as C(modules).
      type: list
      elements: dict
"""

from ansible.module_utils.basic import AnsibleModule
from ansible_collections.velqor.modules.plugins.module_utils.velqorctl import (
    COMMON_ARGUMENT_SPEC,
    Velqorctl,
    modbus_checks,
    warning_lines,
)


def main():
    argument_spec = dict(
        rounds=dict(type="int"),
        modbus_check=dict(type="bool", default=False),
        modbus_timeout=dict(type="float"),
    )
    argument_spec.update(COMMON_ARGUMENT_SPEC)
    module = AnsibleModule(argument_spec=argument_spec, supports_check_mode=True)

    ctl = Velqorctl(module)
    args = ["search", "--json"]
    if module.params["rounds"] is not None:
        args += ["--rounds", str(module.params["rounds"])]
    dummy, doc, err = ctl.run_json(args)

    # Before documents carried a format number, search wrote the bare list.
    if isinstance(doc, list):
        doc = {"modules": doc}
    modules = doc.get("modules", [])
    for line in warning_lines(err):
        module.warn(line)
    shared = []
    for m in modules:
        if m.get("sharedMac") and m.get("mac") not in shared:
            shared.append(m.get("mac"))

    facts = dict(changed=False, shared_macs=shared, rounds=doc.get("rounds"))
    if module.params["modbus_check"]:
        # Each MAC once: a module heard through two adapters is one module.
        macs = []
        for m in modules:
            if m.get("mac") and m.get("mac") not in macs:
                macs.append(m.get("mac"))
        if not macs:
            # An empty list of modules that do not answer must not pass a gate
            # such as "modbus_not_answering | length == 0".
            module.fail_json(
                msg="no module answered the search, so none was checked over Modbus-TCP; "
                "'velqorctl doctor' on this host checks why a search finds nothing",
                reason="no module found",
                modules=modules,
                modbus_not_answering=[],
                **facts
            )
        checks = modbus_checks(ctl, macs, module.params["modbus_timeout"], **facts)
        for m in modules:
            m["modbus"] = checks.get(m.get("mac"))
        facts["modbus_not_answering"] = [
            mac for mac in macs if not (checks.get(mac) or {}).get("answers")
        ]

    module.exit_json(modules=modules, ansible_facts=dict(velqor_modules=modules), **facts)


if __name__ == "__main__":
    main()
