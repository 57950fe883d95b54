# Records every task result and the play recap as one JSON file, for the tests
# to read; the usual output stays on stdout for a person reading a failure.
# ansible-core has no JSON callback of its own.

from __future__ import absolute_import, division, print_function

__metaclass__ = type

DOCUMENTATION = r"""
name: record
type: aggregate
short_description: every task result as JSON, for the tests
description:
  - Writes the results of every task on every host and the recap to the file
    named by VELQOR_ANSIBLE_RECORD.
requirements:
  - VELQOR_ANSIBLE_RECORD in the environment
"""

import json
import os

from ansible.plugins.callback import CallbackBase


class CallbackModule(CallbackBase):
    CALLBACK_VERSION = 2.0
    CALLBACK_TYPE = "aggregate"
    CALLBACK_NAME = "record"
    CALLBACK_NEEDS_ENABLED = True

    def __init__(self):
        super(CallbackModule, self).__init__()
        self.tasks = []

    def v2_playbook_on_task_start(self, task, is_conditional):
        self.tasks.append({"name": task.get_name(), "hosts": {}})

    def _record(self, result, **status):
        outcome = dict(result._result, **status)
        self.tasks[-1]["hosts"][result._host.get_name()] = outcome

    def v2_runner_on_ok(self, result):
        self._record(result)

    def v2_runner_on_failed(self, result, ignore_errors=False):
        self._record(result, failed=True)

    def v2_runner_on_skipped(self, result):
        self._record(result, skipped=True)

    def v2_runner_on_unreachable(self, result):
        self._record(result, unreachable=True)

    def v2_playbook_on_stats(self, stats):
        doc = {
            "tasks": self.tasks,
            "stats": dict((h, stats.summarize(h)) for h in sorted(stats.processed)),
        }
        with open(os.environ["VELQOR_ANSIBLE_RECORD"], "w") as f:
            json.dump(doc, f, default=str)
