#!/usr/bin/env python3
"""Writes resources/factory_presets.json, the embedded factory bank.

Each category has a sound (source, chords, envelope, effects) and a rhythm language;
each preset draws from its category, seeded by its name so the bank is reproducible,
and words in the name nudge the sound ("Plate" picks the plate, "Tape" adds wow,
"Narrow" narrows the image). "Golden Ripple", the start-up sound, is written out by hand.

Echoes: every preset's tape echo must die away. The loop gain (the active heads' gains
summed, times the feedback, times the loop filters' peak, where the bump lifts the lows)
is kept below MAX_LOOP_GAIN, and its repeats must fall 60 dB within ECHO_RING_MAX seconds
at 120 bpm; a preset past either gets less feedback.

Levels: every preset's "volume" comes from tools/factory_levels.json, measured with the
render tool (the chord held 4 s at 48 kHz, then its tail, at each of AUDITION_NOTES) as
integrated loudness (BS.1770) and true peak, and trimmed so that its loudest note plays
at its category's loudness and no note's true peak comes near the output clipper. After
a change of sound or engine, re-measure and regenerate (twice where a preset was trimmed
a long way: the clipper bends a take that reached it):

    python3 tools/make_factory_bank.py --calibrate build/bench/marlock_render
    (rebuild, then check with build/tests/marlock_tests --gtest_filter='FactoryRender*')

Usage: python3 tools/make_factory_bank.py [--calibrate RENDER_TOOL]  (from the repository root)
"""

import cmath
import concurrent.futures
import functools
import json
import math
import os
import random
import re
import subprocess
import sys
import tempfile
import zlib

CATEGORIES = {
    "Dub Techno": "Breathing Plate, Chrome Signal, Cinder Ripple, Cloudy Subway Plate, Dirty Lo-Fi Tape, Drifting Station, Dusky Delay, Early Warehouse Tunnel, Faded Room, Fading Plate, Falling Warehouse Harbour, Golden Ripple, Light Ripple, Lost Drift, Lush Harbour Current, Mellow Current, Narrow Ripple, Ochre Wave, Round Detroit Plate, Secret Station, Silk Wave, Sober Wave, Spinning Shelter, Stark Signal, Stretched Shelter, Submerged Plate, Tape Rooftop Drift, Vintage Transmission, Wandering Pressing, Wooden Current",
    "Deep House": "Amber Journey, Analogue Hour, Bare Memory, Chrome Terrace, Dawning Groove, Early Promise, Found Feeling, Hushed Afterhours Glow, Jade Lounge, Light Moment, Lonely Evening, Plush Garden, Pulsing Keys, Quiet Window, Ringing Midnight Soul, Sandy Evening, Secret Moment, Singing Afterhours Corner, Stark Groove, Teal Keys, Tidal Groove, Twilight Afterhours Garden, Velvet Sunrise, Washed Balcony, Weightless Story",
    "Minimal": "Analogue Spark, Bare Seed, Drifting Trace, Early Crumb, Echoing Crumb, Elastic Needle, Floating Crumb, Folded Seed, Golden Pebble, Layered Chip, Liquid Shard, Ochre Tick, Open Click, Sandy Click, Shadowed Berlin Shard, Sharp Pebble, Silver Basement Shard, Static Needle, Twilight Fleck, Woven Tick",
    "Techno": "Bleached Circuit, Blunt Pressure, Blurred Reactor, Chrome Factory, Cinder Furnace, Clouded Engine, Drifting Pressure, Ivory Subway Motor, Lonely System, Lush Conveyor, Narrow Reactor, Open Pylon, Sandy Factory, Slow Pylon, Wide System",
    "Long Chords": "Amber Rooftop Glacier, Brass Expanse, Crisp Dusk, Folded Detroit Mirage, Humming Glacier, Hushed Nebula, Jade Sky, Light Glacier, Magnetic Expanse, Mirrored Glacier, Ringing Field, Rolling Bloom, Rubber Aurora, Sacred Field, Secret Expanse, Spinning Cloud, Stark Lake, Steel Expanse, Tilted Sky, Wistful Glacier",
    "Chicago": "Amber Berlin Groove, Ancient Jack, Bare Basement, Burnt Block, Dawning Warehouse Steps, Drifting Block, Indigo Groove, Lonely Jack, Lost Track, Nocturnal Groove, Stormy Juke, Velvet Track",
}

GOLDEN_RIPPLE = {
    "name": "Golden Ripple",
    "category": "Dub Techno",
    "params": {
        "source": "KEYS", "color": 16, "detune": 23, "drift": 51, "width": 67,
        "filter_type": "LP 12", "cutoff": 1497, "resonance": 47, "env_amount": 18, "snap": 188,
        "attack": 2, "decay": 637, "sustain": 18, "release": 209, "chord": "m(add9)",
        "voicing": "WIDE", "human": 13, "strum": 0, "echo_send": 39, "echo_time": "1/8",
        "echo_heads": "1", "echo_feedback": 52, "echo_tone": 36, "echo_wow": 49, "echo_width": 62,
        "echo_to_space": 55, "space_send": 31, "space_mode": "CLOUD", "space_decay": 6.3,
        "space_size": 81, "space_predelay": 12, "space_tone": 40, "space_mod": 49, "move": 18,
        "move_rate": "4 BARS", "chorus": "OFF", "drive": 34, "pump": 18, "seq_on": 1,
        "seq_rate": "1/16", "swing": 14, "volume": 1.7, "filter_character": "VINTAGE",
    },
}

LANES = ["steps", "length", "note", "velocity", "cutoff", "delay", "reverb", "chance"]

# Every id the bank may set; the rest always keep their defaults.
ALLOWED = [
    "chord", "voicing", "low_root", "strum", "human", "source", "color", "detune", "drift",
    "width", "filter_type", "cutoff", "resonance", "env_amount", "snap", "attack", "decay",
    "sustain", "release", "move", "move_rate", "drive", "chorus", "echo_send", "echo_time",
    "echo_heads", "echo_feedback", "echo_tone", "echo_wow", "echo_width", "echo_to_space",
    "space_send", "space_mode", "space_decay", "space_size", "space_predelay", "space_tone",
    "space_mod", "pump", "seq_on", "seq_rate", "swing", "volume", "filter_character",
]
OPTIONAL = ["strum", "echo_width", "space_predelay", "space_mod", "move", "move_rate", "pump", "swing", "low_root"]


def cycle(values, total=32):
    return [values[i % len(values)] for i in range(total)]


def steps_lane(bits):
    on = [1 if c == "1" else 0 for c in bits]
    return {"len": len(on), "v": on + [0] * (32 - len(on))}


def lane(length, values):
    return {"len": length, "v": cycle(values)}


def golden_ripple_pattern():
    return {
        "steps": steps_lane("0110001001000010"),
        "length": lane(16, [0.75]),
        "note": lane(1, [0]),
        "velocity": {"len": 16, "v": [104, 66] + [104] * 30},
        "cutoff": lane(9, [0, 3, 7, 12, 7, 3, 0, -4, -8]),
        "delay": lane(10, [100] * 9 + [200]),
        "reverb": lane(5, [100, 140, 85, 120, 95]),
        "chance": {"len": 16, "v": [100, 50] + [100] * 30},
    }


# Per category: sound ranges (lo, hi) or choice lists, rhythms and lane habits.
STYLES = {
    "Dub Techno": dict(
        source=["ANALOG", "ANALOG", "KEYS", "PULSE", "ORGAN"],
        chord=["m7", "m9", "m11", "dub m7", "dub m9", "dub m11", "deep m9", "quartal", "m(add9)", "m6/9"],
        voicing=["NATURAL", "OPEN", "WIDE", "DROP 2"], low_root=["OFF", "OFF", "-1 OCT"],
        filter_type=["LP 24", "LP 24", "LP 12"], character=["VINTAGE", "LADDER", "VINTAGE"],
        cutoff=(600, 2200), resonance=(20, 55), env_amount=(10, 45), snap=(80, 400),
        attack=(0, 8), decay=(300, 900), sustain=(5, 30), release=(150, 500),
        color=(10, 45), detune=(15, 40), drift=(30, 60), width=(55, 85), human=(5, 25), strum=(0, 12),
        drive=(15, 45), chorus=["OFF", "OFF", "I"], pump=(0, 25),
        echo_send=(32, 58), echo_time=["1/8", "1/8D", "1/4", "1/4D", "1/8T"],
        echo_heads=["1", "2", "1+2", "2+3", "1+3"], echo_feedback=(42, 72), echo_tone=(25, 50),
        echo_wow=(25, 60), echo_width=(40, 85), echo_to_space=(35, 70),
        space_send=(22, 42), space_mode=["CLOUD", "HALL", "PLATE", "ABYSS"], space_decay=(3.5, 9.0),
        space_size=(55, 90), space_predelay=(0, 40), space_tone=(30, 50), space_mod=(30, 60),
        move=(0, 35), move_rate=["8 BARS", "4 BARS", "2 BARS", "1 BAR"],
        seq_on=[1], seq_rate=["1/16", "1/16", "1/8"], swing=(0, 20), volume=(0.0, 2.5),
        rhythms=["0110001001000010", "0010001000100010", "0010000000100000", "0001001000010010",
                 "0010001000100011", "1000001000100000", "0010010000100100", "0100000100100000",
                 "001000100010001000100010001000110"[:32]],
        gates=[0.5, 0.75, 1.0, 1.5], note_moves=[[0], [0], [0, 0, 0, 12], [0, 0, -12, 0, 0]],
        cutoff_cycles=[[0, 3, 7, 12, 7, 3, 0, -4, -8], [0, -5, -10, -5], [0, 4, 8, 4, 0, -4], [0]],
        send_cycles=[[100] * 9 + [200], [100, 60, 140, 100, 180, 80, 120], [100, 100, 200, 100, 0, 150]],
        chances=[[100], [100, 50], [100, 100, 80, 100]],
    ),
    "Deep House": dict(
        source=["KEYS", "KEYS", "ORGAN", "ANALOG", "ANALOG"],
        chord=["m9", "m11", "maj9", "9", "13", "6/9", "maj13", "m13", "9sus4", "maj7#11"],
        voicing=["DROP 2", "OPEN", "WIDE", "CLOSE"], low_root=["OFF", "OFF", "-1 OCT"],
        filter_type=["LP 12", "LP 24"], character=["LADDER", "CLEAN", "VINTAGE"],
        cutoff=(1500, 4500), resonance=(10, 35), env_amount=(10, 35), snap=(150, 500),
        attack=(0, 15), decay=(400, 1200), sustain=(25, 55), release=(200, 700),
        color=(20, 55), detune=(10, 35), drift=(20, 45), width=(60, 90), human=(10, 30), strum=(0, 25),
        drive=(5, 25), chorus=["I", "II", "I+II", "OFF"], pump=(10, 35),
        echo_send=(12, 30), echo_time=["1/8D", "1/4", "1/8", "1/4T"],
        echo_heads=["1", "1+2", "2"], echo_feedback=(25, 50), echo_tone=(35, 60),
        echo_wow=(15, 40), echo_width=(50, 90), echo_to_space=(20, 45),
        space_send=(18, 38), space_mode=["HALL", "PLATE", "BLOOM", "CLOUD"], space_decay=(2.0, 5.0),
        space_size=(45, 75), space_predelay=(10, 50), space_tone=(40, 60), space_mod=(30, 60),
        move=(0, 25), move_rate=["8 BARS", "4 BARS", "2 BARS"],
        seq_on=[1, 1, 1, 0], seq_rate=["1/16"], swing=(10, 35), volume=(-1.5, 1.0),
        rhythms=["0010010000100100", "1000001001000010", "0010001001001000", "1001000010010000",
                 "0001001000010010", "1000000100100000", "0010000100100010"],
        gates=[1.0, 1.5, 2.0, 0.75], note_moves=[[0], [0], [0, 0, 0, 0, 0, 0, 0, -2]],
        cutoff_cycles=[[0], [0, 2, 5, 2], [0, 0, 7, 0, -5]],
        send_cycles=[[100], [100, 80, 120], [100, 100, 150, 70]],
        chances=[[100], [100, 100, 100, 85]],
    ),
    "Minimal": dict(
        source=["PULSE", "KEYS", "GLASS", "ANALOG"],
        chord=["m7", "dub m7", "quartal", "5", "m", "sus2", "m(add9)", "fifths", "m9", "7sus4", "quartal 5"],
        voicing=["CLOSE", "NATURAL", "DROP 2"], low_root=["OFF"],
        filter_type=["LP 24", "LP 12", "BAND"], character=["CLEAN", "ACID", "LADDER"],
        cutoff=(900, 3500), resonance=(25, 60), env_amount=(30, 70), snap=(20, 150),
        attack=(0, 3), decay=(80, 300), sustain=(0, 10), release=(30, 150),
        color=(20, 60), detune=(5, 25), drift=(10, 35), width=(40, 75), human=(5, 20), strum=(0, 6),
        drive=(10, 35), chorus=["OFF", "OFF", "I"], pump=(0, 20),
        echo_send=(8, 28), echo_time=["1/16", "1/8T", "1/8", "1/8D"],
        echo_heads=["1", "2", "3", "1+2", "2+3", "1+3", "1+2+3"], echo_feedback=(20, 55), echo_tone=(30, 60),
        echo_wow=(10, 35), echo_width=(40, 90), echo_to_space=(15, 40),
        space_send=(5, 18), space_mode=["PLATE", "HALL", "PLATE"], space_decay=(0.8, 3.0),
        space_size=(20, 50), space_predelay=(0, 30), space_tone=(35, 60), space_mod=(20, 50),
        move=(0, 30), move_rate=["1 BAR", "1/2", "2 BARS"],
        seq_on=[1], seq_rate=["1/16", "1/16", "1/32", "1/16T"], swing=(0, 25), volume=(1.0, 4.0),
        rhythms=["1011001010110100", "0110101101101011", "101101101101", "1101011010110",
                 "10110110101", "0111011001110110", "1010110101101101"],
        gates=[0.25, 0.25, 0.5], note_moves=[[0, 0, 12, 0, 7], [0, 5, 0, -2, 0, 7, 0], [0, 12, 0], [0, 0, 0, -5]],
        cutoff_cycles=[[0, 6, 12, 18, 12, 6], [0, -8, 4, -4, 8], [0, 10, 0, 20, 0, 5, 0]],
        send_cycles=[[0, 0, 200, 0, 100], [100, 0, 150, 50], [200, 0, 0]],
        chances=[[100, 70, 100, 85, 60], [100, 100, 50], [90, 100, 75, 100, 100, 65]],
    ),
    "Techno": dict(
        source=["ANALOG", "PULSE", "ORGAN", "ANALOG"],
        chord=["m", "5", "m7", "dub m7", "sus4", "dim", "quartal", "fifths", "m7b5", "sus2"],
        voicing=["CLOSE", "NATURAL", "DROP 2"], low_root=["OFF", "-1 OCT"],
        filter_type=["LP 24", "LP 24", "LP 12", "BAND"], character=["ACID", "LADDER", "ACID"],
        cutoff=(500, 2200), resonance=(30, 70), env_amount=(20, 60), snap=(60, 250),
        attack=(0, 5), decay=(150, 500), sustain=(10, 35), release=(80, 300),
        color=(30, 70), detune=(15, 45), drift=(15, 40), width=(40, 75), human=(0, 15), strum=(0, 5),
        drive=(40, 80), chorus=["OFF", "OFF", "I"], pump=(30, 65),
        echo_send=(15, 40), echo_time=["1/16", "1/8", "1/8D", "1/4"],
        echo_heads=["1", "2", "1+2", "1+2+3"], echo_feedback=(30, 65), echo_tone=(20, 45),
        echo_wow=(10, 35), echo_width=(40, 80), echo_to_space=(25, 55),
        space_send=(15, 35), space_mode=["HALL", "ABYSS", "PLATE"], space_decay=(2.5, 8.0),
        space_size=(50, 90), space_predelay=(0, 30), space_tone=(25, 45), space_mod=(20, 50),
        move=(10, 45), move_rate=["2 BARS", "1 BAR", "1/2", "4 BARS"],
        seq_on=[1], seq_rate=["1/16", "1/16", "1/8"], swing=(0, 10), volume=(-1.0, 1.5),
        rhythms=["1010101010101010", "0010001000100010", "1011101110111011", "1111111111111111",
                 "1001001010010010", "0010101000101010"],
        gates=[0.5, 0.5, 0.75, 0.25], note_moves=[[0], [0, 0, 0, 12], [0, 0, -12, 0]],
        cutoff_cycles=[[0, 4, 8, 12, 16, 12, 8, 4], [0, -12, 0, 6], [0, 3, 0, -3, 0, 9, 0]],
        send_cycles=[[100, 50, 100, 150], [0, 100, 0, 200], [100]],
        chances=[[100], [100, 100, 100, 70]],
    ),
    "Long Chords": dict(
        source=["ANALOG", "GLASS", "VOX", "ORGAN", "ANALOG"],
        chord=["maj9", "m9", "m11", "maj7#11", "6/9", "add9", "maj13", "m13", "9sus4", "quartal 5", "mMaj9", "fifths", "sus2"],
        voicing=["WIDE", "OPEN", "DROP 2"], low_root=["OFF", "-1 OCT", "-1 OCT"],
        filter_type=["LP 12", "LP 24"], character=["CLEAN", "VINTAGE", "LADDER"],
        cutoff=(1300, 5000), resonance=(10, 30), env_amount=(-10, 20), snap=(300, 2000),
        attack=(300, 1500), decay=(1500, 5000), sustain=(60, 90), release=(2000, 6000),
        color=(15, 50), detune=(20, 50), drift=(35, 70), width=(70, 100), human=(10, 30), strum=(10, 60),
        drive=(5, 20), chorus=["I", "II", "I+II"], pump=(0, 0),
        echo_send=(10, 32), echo_time=["1/4", "1/2", "1/4D"],
        echo_heads=["1", "2", "1+2", "1+2+3"], echo_feedback=(30, 60), echo_tone=(30, 55),
        echo_wow=(20, 50), echo_width=(60, 100), echo_to_space=(40, 75),
        space_send=(40, 65), space_mode=["SHIMMER", "BLOOM", "ABYSS", "CLOUD", "HALL"], space_decay=(8.0, 24.0),
        space_size=(70, 100), space_predelay=(20, 120), space_tone=(35, 60), space_mod=(40, 75),
        move=(20, 60), move_rate=["8 BARS", "4 BARS"],
        seq_on=[0], seq_rate=["1/4"], swing=(0, 0), volume=(-3.0, -0.5),
        rhythms=["1000000000000000"], gates=[16.0], note_moves=[[0]], cutoff_cycles=[[0]],
        send_cycles=[[100]], chances=[[100]],
    ),
    "Chicago": dict(
        source=["ORGAN", "ORGAN", "KEYS", "KEYS"],
        chord=["m7", "m9", "7", "9", "maj7", "m11", "13", "6/9", "7#9", "m6", "7sus4"],
        voicing=["CLOSE", "NATURAL", "DROP 2"], low_root=["OFF", "OFF", "-1 OCT"],
        filter_type=["LP 12", "LP 24"], character=["CLEAN", "LADDER"],
        cutoff=(1800, 6000), resonance=(5, 30), env_amount=(10, 40), snap=(80, 300),
        attack=(0, 5), decay=(200, 600), sustain=(20, 50), release=(80, 250),
        color=(25, 65), detune=(5, 25), drift=(10, 30), width=(40, 70), human=(10, 30), strum=(0, 15),
        drive=(15, 40), chorus=["OFF", "I", "II"], pump=(5, 25),
        echo_send=(5, 25), echo_time=["1/8", "1/8D", "1/16"],
        echo_heads=["1", "2", "1+2"], echo_feedback=(15, 40), echo_tone=(40, 65),
        echo_wow=(5, 25), echo_width=(30, 70), echo_to_space=(10, 30),
        space_send=(10, 28), space_mode=["PLATE", "HALL"], space_decay=(1.0, 3.0),
        space_size=(30, 60), space_predelay=(0, 30), space_tone=(40, 65), space_mod=(20, 45),
        move=(0, 15), move_rate=["2 BARS", "1 BAR"],
        seq_on=[1], seq_rate=["1/16", "1/8"], swing=(25, 55), volume=(-1.0, 1.5),
        rhythms=["0010010100100101", "1001001000101000", "0010001000100010", "1000101000100010",
                 "0010010010010010", "1010001010100010"],
        gates=[0.5, 0.75, 1.0], note_moves=[[0], [0], [0, 0, 0, 0, 0, 0, 5, 0]],
        cutoff_cycles=[[0], [0, 0, 5, 0], [0, 3, 0, -3]],
        send_cycles=[[100], [100, 60, 100, 140]],
        chances=[[100], [100, 100, 100, 90]],
    ),
}

# Words of a name and what they do to the sound.
WORDS = {
    "Plate": {"space_mode": "PLATE"}, "Room": {"space_mode": "PLATE", "space_size": 30, "space_decay": 1.8},
    "Cloud": {"space_mode": "CLOUD"}, "Cloudy": {"space_mode": "CLOUD"}, "Clouded": {"space_mode": "CLOUD"},
    "Harbour": {"space_mode": "HALL", "space_size": 92}, "Tunnel": {"space_mode": "ABYSS"},
    "Warehouse": {"space_mode": "HALL"}, "Subway": {"space_mode": "ABYSS"}, "Basement": {"space_mode": "PLATE", "space_size": 35},
    "Bloom": {"space_mode": "BLOOM"}, "Nebula": {"space_mode": "ABYSS"}, "Glacier": {"space_mode": "SHIMMER"},
    "Aurora": {"space_mode": "SHIMMER"}, "Sky": {"space_mode": "BLOOM"}, "Mirage": {"space_mode": "CLOUD"},
    "Tape": {"echo_wow": 70, "drive": 45, "filter_character": "VINTAGE"},
    "Lo-Fi": {"color": 10, "echo_tone": 20, "drive": 50, "chorus": "OFF"}, "Dirty": {"drive": 55},
    "Vintage": {"filter_character": "VINTAGE", "echo_wow": 60}, "Magnetic": {"echo_wow": 65, "echo_send": 35},
    "Delay": {"echo_send": 55, "echo_feedback": 68}, "Echoing": {"echo_send": 42, "echo_feedback": 60},
    "Ripple": {"echo_heads": "1+2"}, "Signal": {"resonance": 50}, "Transmission": {"echo_heads": "1+2+3"},
    "Narrow": {"width": 25, "echo_width": 20}, "Wide": {"width": 100, "echo_width": 100},
    "Open": {"width": 90}, "Mirrored": {"width": 100, "chorus": "I+II"},
    "Drift": {"drift": 75}, "Drifting": {"drift": 70}, "Wandering": {"drift": 72, "move": 40},
    "Spinning": {"move": 55, "move_rate": "1 BAR"}, "Rolling": {"move": 50, "move_rate": "2 BARS"},
    "Tidal": {"move": 40, "move_rate": "2 BARS"}, "Pulsing": {"pump": 45},
    "Submerged": {"cutoff": 520, "space_tone": 25}, "Lost": {"cutoff": 700}, "Dusky": {"cutoff": 800},
    "Shadowed": {"cutoff": 900}, "Nocturnal": {"cutoff": 1600}, "Indigo": {"cutoff": 1900},
    "Light": {"cutoff_mul": 1.5}, "Golden": {"cutoff_mul": 1.3}, "Silk": {"resonance": 15, "chorus": "I"},
    "Chrome": {"resonance": 45, "color": 60}, "Silver": {"source": "GLASS"}, "Crisp": {"source": "GLASS"},
    "Ivory": {"source": "KEYS"}, "Keys": {"source": "KEYS"}, "Humming": {"source": "ORGAN"},
    "Singing": {"source": "VOX"}, "Sacred": {"source": "VOX"}, "Ringing": {"source": "GLASS"},
    "Brass": {"source": "PULSE", "color": 70}, "Steel": {"source": "PULSE", "resonance": 35},
    "Analogue": {"source": "ANALOG"}, "Wooden": {"source": "KEYS", "color": 20},
    "Sharp": {"snap": 25, "decay": 90}, "Click": {"snap": 15, "decay": 110}, "Tick": {"snap": 20, "decay": 120},
    "Needle": {"resonance": 62, "snap": 30}, "Elastic": {"env_amount": 75, "snap": 140},
    "Rubber": {"resonance": 40, "env_amount": 30}, "Liquid": {"chorus": "II", "resonance": 45},
    "Static": {"drift": 5, "human": 0}, "Layered": {"chord": "m11"}, "Woven": {"strum": 10}, "Bare": {"chord": "m7", "chorus": "OFF"},
    "Stark": {"chorus": "OFF", "space_send": 20}, "Sober": {"chorus": "OFF", "move": 0},
    "Blunt": {"cutoff": 650, "drive": 70, "source": "ANALOG"}, "Pressure": {"drive": 75, "pump": 60}, "Furnace": {"drive": 80},
    "Reactor": {"resonance": 65, "filter_character": "ACID"}, "Engine": {"pump": 55}, "Motor": {"seq_rate": "1/16"},
    "Slow": {"seq_rate": "1/8", "echo_time": "1/4"}, "Stretched": {"space_decay": 12.0, "release": 900},
    "Hushed": {"cutoff_mul": 0.7}, "Quiet": {"cutoff_mul": 0.75}, "Velvet": {"resonance": 10, "chorus": "I"},
    "Plush": {"chorus": "I+II"}, "Washed": {"space_send": 45}, "Weightless": {"space_send": 42, "space_mode": "CLOUD"},
    "Sandy": {"color": 55, "drive": 35}, "Stormy": {"drive": 45, "swing": 50}, "Jack": {"swing": 45},
    "Juke": {"seq_rate": "1/16", "swing": 30}, "Steps": {"swing": 40}, "Burnt": {"drive": 45},
    "Early": {"filter_character": "VINTAGE"}, "Ancient": {"filter_character": "VINTAGE", "drift": 40},
    "Faded": {"cutoff_mul": 0.8, "echo_tone": 25}, "Fading": {"release": 700}, "Falling": {"env_amount": -5, "strum": 15},
    "Detroit": {"chord": "m9"}, "Berlin": {"chord": "dub m7"},
}

# What each genre never gives up, whatever the name says.
GENRE_SOURCES = {"Deep House": ("KEYS", "ORGAN", "ANALOG"), "Chicago": ("ORGAN", "KEYS")}
SOURCE_STAND_IN = {"GLASS": "KEYS", "VOX": "ORGAN", "PULSE": "ANALOG"}
DEEP_CHORDS = {"m7": "m9", "7": "9", "maj7": "maj9", "m": "m9", "sus2": "9sus4", "5": "m11"}
FLOORS = {"Techno": {"drive": 45, "pump": 30}}
ATTACK_FLOOR = 3.0      # ms, every preset; sequenced ones take more (see design)
SEQ_ATTACK_FLOOR = 6.0
KEEP = {"Techno": ("pump",), "Chicago": ("swing",), "Long Chords": ("strum",), "Dub Techno": ("echo_width",)}

# Integrated loudness (LUFS) each category is trimmed to, and the true-peak cap (dBTP),
# kept under the output clipper's knee (0.85, -1.4 dBFS) so the trim stays linear.
TARGET_LUFS = {"Dub Techno": -19.0, "Deep House": -19.0, "Minimal": -20.0, "Techno": -19.0,
               "Long Chords": -19.0, "Chicago": -19.0}
TRUE_PEAK_CAP = -2.0
# The notes each preset is measured at: the one the bank is voiced at, an octave below it
# and one and two octaves above (filters, drive and the echo's bump treat registers
# differently, so a preset's loudest note is seldom the voicing note).
AUDITION_NOTES = (45, 57, 69, 81)
ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
LEVELS_PATH = os.path.join(ROOT, "tools", "factory_levels.json")


def load_levels():
    if not os.path.exists(LEVELS_PATH):
        return {}
    with open(LEVELS_PATH, encoding="ascii") as f:
        return json.load(f)


INT_RANGES = {"cutoff": (30, 18000), "space_decay": (0.3, 30.0), "volume": (-36.0, 12.0),
              "env_amount": (-100, 100), "echo_feedback": (0, 110), "strum": (0, 120),
              "snap": (5, 3000), "attack": (0, 5000), "decay": (10, 5000), "release": (5, 10000)}


def pick_range(rng, lo, hi, log=False):
    if log and lo > 0:
        return math.exp(rng.uniform(math.log(lo), math.log(hi)))
    return rng.uniform(lo, hi)


def legal(pid, v):
    if isinstance(v, str):
        return v
    lo, hi = INT_RANGES.get(pid, (0, 100))
    v = min(hi, max(lo, v))
    if pid in ("space_decay", "volume"):
        return round(v, 1)
    return int(round(v))


# The tape echo's loop, as the engine runs it: per repeat the tape passes two tone poles,
# the bump (+0.45 of the 70..180 Hz band), a 110 Hz high-pass and the write's 8 Hz DC
# blocker; head j + 1 reads (j + 1) echo times back at 1 / sqrt(heads on).
HEAD_MASKS = {"1": 1, "2": 2, "3": 4, "1+2": 3, "2+3": 6, "1+3": 5, "1+2+3": 7}
ECHO_BEATS = {"1/16": 0.25, "1/8T": 1 / 3, "1/8": 0.5, "1/8D": 0.75, "1/4T": 2 / 3, "1/4": 1.0,
              "1/4D": 1.5, "1/2": 2.0}
ECHO_DEFAULTS = {"echo_heads": "1", "echo_time": "1/8D", "echo_feedback": 45, "echo_tone": 45}
MAX_LOOP_GAIN = 0.9
ECHO_RING_MAX = 30.0


def one_pole(f, corner, sr):
    a = math.exp(-2 * math.pi * min(0.49 * sr, corner) / sr)
    return (1 - a) / (1 - a * cmath.exp(-2j * math.pi * f / sr))


@functools.lru_cache(maxsize=None)
def echo_filter_peak(tone):
    """Largest gain of one pass through the loop's filters, over frequency and rate."""
    tc = min(1.0, max(0.0, tone / 100))
    tone_hz = 2200 + 6800 * tc * tc
    peak = 0.0
    for sr in (44100, 48000, 96000):
        f = 1.0
        while f < 0.45 * sr:
            s = one_pole(f, tone_hz, sr) ** 2 * (1 + 0.45 * (one_pole(f, 180, sr) - one_pole(f, 70, sr)))
            s *= (1 - one_pole(f, 110, sr)) * (1 - one_pole(f, 8, sr))
            peak = max(peak, abs(s))
            f *= 1.01
    return peak


def echo_heads(p):
    mask = HEAD_MASKS[p.get("echo_heads", ECHO_DEFAULTS["echo_heads"])]
    gain = 1 / math.sqrt(bin(mask).count("1"))
    return [(j + 1, gain) for j in range(3) if mask >> j & 1]


def echo_loop_gain(p, feedback=None):
    """The loop's gain where the heads' repeats line up (every multiple of 1 / echo time)."""
    fb = p.get("echo_feedback", ECHO_DEFAULTS["echo_feedback"]) if feedback is None else feedback
    return fb / 100 * echo_filter_peak(p.get("echo_tone", ECHO_DEFAULTS["echo_tone"])) * sum(g for _, g in echo_heads(p))


def echo_ring_time(p, feedback=None, bpm=120.0):
    """Seconds for the repeats to fall 60 dB: r per echo time solves sum G g_j r^-(j+1) = 1."""
    heads = echo_heads(p)
    per_head = echo_loop_gain(p, feedback) / sum(g for _, g in heads)
    excess = lambda r: sum(per_head * g * r ** -k for k, g in heads) - 1
    if excess(1.0) >= 0:
        return math.inf
    lo, hi = 0.0, 1.0
    for _ in range(60):
        mid = (lo + hi) / 2
        lo, hi = (mid, hi) if excess(mid) > 0 else (lo, mid)
    seconds = ECHO_BEATS[p.get("echo_time", ECHO_DEFAULTS["echo_time"])] * 60 / bpm
    return 3 * seconds / -math.log10(hi) if hi > 0 else 0.0


def echo_dies_away(p, feedback=None):
    return echo_loop_gain(p, feedback) < MAX_LOOP_GAIN and echo_ring_time(p, feedback) <= ECHO_RING_MAX


def tame_echo(p):
    """Lowers the feedback (whole percents) until the echo dies away in time."""
    fb = int(p.get("echo_feedback", ECHO_DEFAULTS["echo_feedback"]))
    while fb > 0 and not echo_dies_away(p, fb):
        fb -= 1
    p["echo_feedback"] = fb


def design(name, category, levels):
    rng = random.Random(zlib.crc32(name.encode()))
    st = STYLES[category]
    p = {}

    def choose(key):
        return rng.choice(st[key])

    p["source"] = choose("source")
    p["chord"] = choose("chord")
    p["voicing"] = choose("voicing")
    p["low_root"] = choose("low_root")
    p["filter_type"] = choose("filter_type")
    p["filter_character"] = choose("character")
    for key in ("color", "detune", "drift", "width", "human", "strum", "resonance", "env_amount",
                "drive", "pump", "echo_send", "echo_feedback", "echo_tone", "echo_wow", "echo_width",
                "echo_to_space", "space_send", "space_size", "space_predelay", "space_tone", "space_mod",
                "move", "swing", "volume", "space_decay"):
        p[key] = pick_range(rng, *st[key])
    for key in ("cutoff", "snap", "attack", "decay", "release"):
        p[key] = pick_range(rng, *st[key], log=True)
    p["sustain"] = pick_range(rng, *st["sustain"])
    p["chorus"] = choose("chorus")
    p["echo_time"] = choose("echo_time")
    p["echo_heads"] = choose("echo_heads")
    p["space_mode"] = choose("space_mode")
    p["move_rate"] = choose("move_rate")
    p["seq_on"] = choose("seq_on")
    p["seq_rate"] = choose("seq_rate")

    for word in name.replace("-", " - ").split():
        word = "Lo-Fi" if word == "Lo" and "Lo-Fi" in name else word
        for key, value in WORDS.get(word, {}).items():
            if key == "cutoff_mul":
                p["cutoff"] *= value
            else:
                p[key] = value

    allowed_sources = GENRE_SOURCES.get(category)
    if allowed_sources and p["source"] not in allowed_sources:
        p["source"] = SOURCE_STAND_IN.get(p["source"], allowed_sources[0])
        if p["source"] not in allowed_sources:
            p["source"] = allowed_sources[0]
    if category == "Deep House":
        p["chord"] = DEEP_CHORDS.get(p["chord"], p["chord"])
    for key, floor in FLOORS.get(category, {}).items():
        p[key] = max(p[key], floor)

    # Kept clear of the sub-bass: a few milliseconds of attack round off the first
    # half-wave of a note (sines start at phase 0, saws at a random step), which would
    # otherwise thump below 30 Hz at every step; short sequenced notes on a low root
    # (55..110 Hz) spread below 30 Hz, and the organ's half-note drawbar under a low
    # root would sound near 27 Hz.
    p["attack"] = max(p["attack"], ATTACK_FLOOR if p["seq_on"] == 0 else SEQ_ATTACK_FLOOR)
    if p["source"] == "ORGAN" or p["seq_on"] == 1:
        p["low_root"] = "OFF"
    # ACID high-passes its resonance feedback, so under a low-pass the sub-bass keeps
    # full gain while the passband thins: ACID is kept for the band-pass.
    if p["filter_character"] == "ACID" and p["filter_type"] != "BAND":
        p["filter_character"] = "LADDER"

    # A first guess before measuring (darker and sparser sounds lose level); the
    # measured level, when there is one, replaces it below.
    lo_cut, hi_cut = st["cutoff"]
    centre = math.sqrt(lo_cut * hi_cut)
    p["volume"] += max(-2.0, min(3.0, -1.5 * math.log2(p["cutoff"] / centre)))

    pattern = make_pattern(rng, st, p)
    # WIDE already takes the root an octave down; a sequenced step an octave lower still
    # would put it near 55 Hz, where short notes thump below 30 Hz as a low root would.
    # Such a step goes an octave up instead.
    if p["seq_on"] == 1 and p["voicing"] == "WIDE":
        pattern["note"]["v"] = [12 if v == -12 else v for v in pattern["note"]["v"]]
    if p["seq_on"] == 1:
        density = sum(pattern["steps"]["v"][:pattern["steps"]["len"]]) / pattern["steps"]["len"]
        p["volume"] += max(-1.5, min(2.5, -2.0 * math.log2(max(density, 0.1) / 0.3)))

    if name in levels:
        p["volume"] = levels[name]
    for key in list(p):
        p[key] = legal(key, p[key])
    tame_echo(p)

    # Some presets leave the optional ids at their defaults.
    for key in OPTIONAL:
        if rng.random() < 0.12 and key not in KEEP.get(category, ()):
            del p[key]
    p = {key: p[key] for key in ALLOWED if key in p}
    return {"name": name, "category": category, "params": p, "pattern": pattern}


def make_pattern(rng, st, p):
    bits = rng.choice(st["rhythms"])
    if p["seq_on"] == 1 and len(bits) == 16 and rng.random() < 0.35:
        # A second bar that answers the first: one hit moves, one drops.
        second = list(bits)
        hits = [i for i, c in enumerate(second) if c == "1"]
        rests = [i for i, c in enumerate(second) if c == "0"]
        if hits and rests:
            second[rng.choice(hits)] = "0"
            second[rng.choice(rests)] = "1"
        bits = bits + "".join(second)

    n = len(bits)
    gate = rng.choice(st["gates"])
    gates = [gate] if gate >= 8 else [gate, gate, gate * rng.choice([1, 1, 0.5, 2])]
    gates = [min(16.0, max(0.25, round(g * 4) / 4)) for g in gates]

    accents = [rng.choice([127, 112, 100, 96]) for _ in range(rng.choice([2, 3, 4]))]
    accents[0] = max(accents)

    cutoff = rng.choice(st["cutoff_cycles"])
    notes = rng.choice(st["note_moves"])
    delay = rng.choice(st["send_cycles"])
    reverb = [rng.choice([80, 100, 120, 140]) for _ in range(rng.choice([3, 5, 6]))]
    if len(st["send_cycles"]) == 1:
        reverb = [100]
    chance = rng.choice(st["chances"])

    return {
        "steps": steps_lane(bits),
        "length": lane(len(gates) if len(gates) > 1 else 16, gates),
        "note": lane(len(notes), notes),
        "velocity": lane(len(accents), accents),
        "cutoff": lane(len(cutoff), cutoff),
        "delay": lane(len(delay), delay),
        "reverb": lane(len(reverb), reverb),
        "chance": lane(len(chance) if len(chance) > 1 else 16, chance),
    }


def measure(tool, name, note):
    """Integrated loudness (LUFS) and true peak (dBTP) of a preset at one note, by the render tool."""
    with tempfile.TemporaryDirectory() as folder:
        out = subprocess.run([tool, "--preset", name, "--note", str(note), "--hold", "4", "--tail", "8",
                              "--rate", "48000", "--tempo", "120", "--out", os.path.join(folder, "take.wav")],
                             capture_output=True, text=True, check=True).stdout
    lufs = float(re.search(r"^loudness (\S+) LUFS", out, re.M).group(1))
    true_peak = float(re.search(r"^true peak (\S+) dBTP", out, re.M).group(1))
    return lufs, true_peak


def calibrate(tool):
    """Moves each preset's volume so the loudness of its loudest note meets its category's
    target, never letting the true peak of any note pass TRUE_PEAK_CAP."""
    with open(os.path.join(ROOT, "resources", "factory_presets.json"), encoding="ascii") as f:
        bank = [p for p in json.load(f)["presets"] if p["name"] != GOLDEN_RIPPLE["name"]]
    levels = load_levels()
    jobs = [(p["name"], note) for p in bank for note in AUDITION_NOTES]
    with concurrent.futures.ThreadPoolExecutor(max_workers=os.cpu_count() or 2) as pool:
        takes = dict(zip(jobs, pool.map(lambda job: measure(tool, *job), jobs)))
    for preset in bank:
        notes = [takes[(preset["name"], note)] for note in AUDITION_NOTES]
        lufs = max(l for l, _ in notes)
        true_peak = max(tp for _, tp in notes)
        trim = min(TARGET_LUFS[preset["category"]] - lufs, TRUE_PEAK_CAP - true_peak)
        levels[preset["name"]] = legal("volume", preset["params"].get("volume", 0.0) + trim)
    with open(LEVELS_PATH, "w", encoding="ascii", newline="\n") as f:
        f.write(json.dumps(dict(sorted(levels.items())), indent=1) + "\n")
    print(f"{len(bank)} levels measured at notes {', '.join(map(str, AUDITION_NOTES))} into {LEVELS_PATH}")


def main():
    if len(sys.argv) == 3 and sys.argv[1] == "--calibrate":
        calibrate(sys.argv[2])
    levels = load_levels()
    presets = []
    for category, names in CATEGORIES.items():
        for name in [n.strip() for n in names.split(",")]:
            if name == "Golden Ripple":
                presets.append(dict(GOLDEN_RIPPLE, pattern=golden_ripple_pattern()))
            else:
                presets.append(design(name, category, levels))

    for preset in presets:
        assert set(preset["params"]) <= set(ALLOWED), preset["name"]
        assert echo_dies_away(preset["params"]), preset["name"]
        assert all(len(preset["pattern"][l]["v"]) == 32 for l in LANES)

    path = os.path.join(ROOT, "resources", "factory_presets.json")
    text = json.dumps({"presets": presets}, indent=2, ensure_ascii=True)
    # Step values on one line each, so a lane reads as a row.
    text = re.sub(r"\[([-0-9.,\s]*)\]",
                  lambda m: "[" + ", ".join(x.strip() for x in m.group(1).split(",")) + "]", text)
    with open(path, "w", encoding="ascii", newline="\n") as f:
        f.write(text + "\n")
    print(f"{len(presets)} presets written to {path}")


if __name__ == "__main__":
    main()
