# -*- coding: utf-8 -*-
# Options every module of this collection passes on to velqorctl.

from __future__ import absolute_import, division, print_function

__metaclass__ = type


class ModuleDocFragment(object):
    DOCUMENTATION = r"""
options:
  velqorctl:
    description:
      - The velqorctl program to run on the managed host, a name looked up in
        C(PATH) or a path.
      - Any program that takes velqorctl's arguments will do, for example a
        wrapper that runs velqorctl inside a network namespace.
    type: str
    default: velqorctl
  interface:
    description:
      - Search and send only through these adapters of the managed host
        (velqorctl C(--interface)). By default every adapter with an IPv4
        address is used.
    type: list
    elements: str
  reply_timeout:
    description:
      - Seconds to wait for each reply (velqorctl C(--reply-timeout)); for a
        search, how long each round collects replies. velqorctl's default is 1.
    type: float
  retries:
    description:
      - How often a request is sent again when no reply comes (velqorctl
        C(--retries)). velqorctl's default is 2.
    type: int
notes:
  - Discovery and configuration are UDP broadcasts on port 1901 and do not
    cross routers. Run the modules on a host inside the broadcast domain of the
    field modules, one inventory host per domain.
  - Needs velqorctl on the managed host. Its JSON output must be format 1; a
    higher format number is refused.
requirements:
  - velqorctl on the managed host
"""
