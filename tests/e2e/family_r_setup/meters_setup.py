#!/usr/bin/env python3
"""Writes the simulated meters of the set-up check: three family R meters on
COM21, COM22 and COM23 (models 1, 3 and 11), with the settings they start
from and the facts of tests/fixtures/family_r/range_tables.json that a meter
checks a mode command against (the ranges it offers, the switch positions
the mode needs).

    meters_setup.py SETUP_JSON COMMAND_LOG
"""
import json
import os
import sys

ROOT = os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "..", "..")


def facts_of(model, facts):
    """token -> [first values, second values]; token -> [first, last] position."""
    lists, small = facts["lists"], set(facts["counts3000"])

    def resolve(name):
        if name is None:
            return []
        values = lists[name] if name in lists else lists[name + ("3" if model in small else "6")]
        return [v for _, v in values]

    ranges, positions = {}, {}
    switch = facts["switch"].get(str(model))
    for mode in facts["modes_of_model"][str(model)]:
        entry = facts["ranges"].get(str(mode), [None, None])
        extra = entry[3] if len(entry) > 3 else {}
        by_model = extra.get(str(model), {})
        token = by_model.get("token", facts["tokens"][mode])
        token = facts["token_exceptions"].get(str(model), {}).get(str(mode), token)
        second = by_model.get("second", entry[1])
        if "question" in extra or "question" in by_model:
            second = None  # kept separately, not part of the mode command
        ranges[token] = [resolve(entry[0]), resolve(second)]
        if switch:
            positions[token] = switch["modes"][str(mode)]
    return ranges, positions


def main():
    setup_path, log = sys.argv[1], sys.argv[2]
    facts = json.load(open(os.path.join(ROOT, "tests", "fixtures", "family_r", "range_tables.json"), encoding="utf-8"))
    common = {"BATT?": "4.86", "TIME?": "10:00:00", "DATE?": "26.03.09", "TEMP:UNIT?": "C", "TEMP:R_L?": "0"}
    meters = {
        "COM21": {"model": 1, "address": 2, "sw": "1.00", "position": 2,
                  "answers": dict(common, **{"SET?": "VDC,AUTO", "RATE?": "00:01", "CLIP?": "OFF", "CAPM?": "0.1E-10"})},
        # The switch stands at the temperature position while the meter is set
        # to direct voltage.
        "COM22": {"model": 3, "address": 5, "position": 4,
                  "answers": dict(common, **{"SET?": "VDC,0.3E+1", "RATE?": "00:02", "CLIP?": "OFF"})},
        "COM23": {"model": 11, "address": 11, "sw": "1.20",
                  "answers": dict(common, **{
                      "SET?": "VAC,0.6E+1", "RATE?": "00:01", "CLIP?": "OFF", "CAPM?": "0.61E-10", "DB:REF?": "1.001",
                      "BPL?": "1", "TEMP:R_L?": "1.5", "ENER:STORE?": "ALL", "DTIME?": "00:15",
                      "MAINS:FREQ?": "0.5E+2", "MAINS:RANG?": "0.6E+3", "MAINS:LOVOLT:LIMIT?": "200",
                      "MAINS:HIVOLT:LIMIT?": "260", "MAINS:DIP:LIMIT?": "180", "MAINS:SWELL:LIMIT?": "270",
                      "MAINS:PEAK:LIMIT?": "500", "MAINS:TRANS:LIMIT?": "300", "HARM:FREQ?": "50",
                      "HARM:U:RANG?": "AUTO", "HARM:I:RANG?": "0.6E+1", "HYST?": "0", "TRIG?": "OFF",
                      "TRIG:LEVEL:L?": "-100", "TRIG:LEVEL:H?": "100", "TSTORE?": "01:00:00",
                      "EVENTS:TRIG:LO?": "-50", "EVENTS:TRIG:HI?": "50"})},
    }
    setup = {}
    for com, meter in meters.items():
        ranges, positions = facts_of(meter["model"], facts)
        entry = dict(meter, kind="vxl", ranges=ranges, command_log=log)
        if positions:
            entry["positions"] = positions
        setup[com] = entry
    json.dump(setup, open(setup_path, "w", encoding="utf-8"), indent=1)


if __name__ == "__main__":
    main()
