#!/usr/bin/env python3
"""Writes the factory bank, tarnel/src/presets/factory_bank.json.

One intent record per title says what the sound is: line mode, waves, detune, vibrato, gain
and the three envelopes of each line, written in musical units (seconds and levels on the
parameter scale). The generator turns times into envelope rates, inverts the load-time
conversion to get the raw 0..127 bank units, checks that the inversion round-trips, and writes
the text in its fixed form: two-space indentation, CRLF line ends, keys in declared order.

    python3 tools/make_factory_bank.py            # rewrite the bank
    python3 tools/make_factory_bank.py --check    # exit 1 when the committed bank differs
    python3 tools/make_factory_bank.py --out F    # write elsewhere

Standard library only.
"""
import argparse
import math
import os
import re
import sys

ROOT = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
BANK = os.path.join(ROOT, "tarnel", "src", "presets", "factory_bank.json")

# ---- load-time conversion (raw bank units -> parameter scale), mirrored from the C++ ----


def _scale99(c, full):
    if c == 0:
        return 0
    if c == full:
        return 99
    return c * 99 // full + 1


def conv_rate(kind, v):
    c = min(max(v, 0), 127)
    if kind == "dco":
        return _scale99(c, 127)
    if kind == "dcw":
        if v < 9:
            return 0
        if v >= 127:
            return 99
        return 99 * (v - 8) // 119 + 1
    return _scale99(c, 119)


def conv_level(kind, v):
    c = min(max(v, 0), 127)
    if kind == "dco":
        return c if v < 64 else c - 4
    if kind == "dcw":
        return _scale99(c, 127)
    return 0 if v <= 27 else min(v, 127) - 28


def raw_for(conv, kind, target):
    """Smallest raw 0..127 whose conversion is nearest to the parameter-scale target."""
    best = min(range(128), key=lambda r: (abs(conv(kind, r) - target), r))
    return best


# ---- envelope timing on the parameter scale ---------------------------------------------

# Full-scale move time at rate 0 and at rate 99, and the full-scale distance, per kind.
TIMING = {"dco": (239.62, 0.005697, 78.0), "dcw": (116.573, 0.002797, 99.0), "dca": (78.467, 0.002881, 99.0)}
MAX_RATE = {"dco": 99, "dcw": 99, "dca": 106}
MAX_LEVEL = {"dco": 123, "dcw": 99, "dca": 99}


def dco_semitones(level):
    c = min(max(level, 0), 123)
    if c <= 64:
        return c / 8.0
    if c <= 109:
        return (c - 64) * 2 + 8.0
    return 99.077


def rate_for(kind, seconds, distance):
    """Rate whose move over `distance` (levels, or semitones for pitch) lasts `seconds`."""
    long_t, short_t, full = TIMING[kind]
    distance = max(distance, 1.0)
    full_time = max(seconds, 1e-4) * full / distance
    r = 99.0 - 99.0 * math.log(full_time / short_t) / math.log(long_t / short_t)
    return int(min(max(round(r), 0), MAX_RATE[kind]))


def env(kind, steps, sustain, end=None):
    """steps: list of (seconds, level) on the parameter scale, at most 8. The remaining
    steps repeat the last one. Returns the raw-unit envelope."""
    assert 1 <= len(steps) <= 8, steps
    end = len(steps) - 1 if end is None else end
    assert 0 <= sustain <= end <= 7
    stages = []
    prev = 0.0
    peak = 0.0
    for i, (seconds, level) in enumerate(steps):
        assert 0 <= level <= MAX_LEVEL[kind], (kind, level)
        # A step after the sustain step may start from anywhere up to the peak (the key can
        # come up early): time its move from there, so a release never crawls.
        start = max(prev, peak) if i > sustain else prev
        if kind == "dco":
            dist = abs(dco_semitones(level) - dco_semitones(start))
        else:
            dist = abs(level - start)
        stages.append((rate_for(kind, seconds, dist), level))
        prev = level
        peak = max(peak, level)
    while len(stages) < 8:
        stages.append(stages[-1])
    raw = []
    for rate, level in stages:
        rr = raw_for(conv_rate, kind, rate)
        rl = raw_for(conv_level, kind, level)
        assert abs(conv_rate(kind, rr) - rate) <= 1 and abs(conv_level(kind, rl) - level) <= 1, (kind, rate, level)
        raw.append((rr, rl))
    return {"stages": raw, "sustain_step": sustain, "end_step": end}


def raw_env(stages, sustain, end):
    return {"stages": list(stages), "sustain_step": sustain, "end_step": end}


# Envelope shapes used by many presets (seconds, level).
FLAT_PITCH = raw_env([(12, 0)] * 8, 0, 0)


def pitch_blip(semis, fall, rise=0.001):
    """Pitch starts `semis` semitones up and falls back to the note in `fall` seconds."""
    level = semis * 8 if semis <= 8 else int(round((semis - 8) / 2 + 64))
    return env("dco", [(rise, level), (fall, 0)], 1)


def gate_amp(attack, level, release, decay=None, sustain_level=None):
    """Attack to `level`, optional decay to `sustain_level`, hold, release to silence."""
    if decay is None:
        return env("dca", [(attack, level), (release, 0)], 0)
    return env("dca", [(attack, level), (decay, sustain_level), (release, 0)], 1)


def pluck_amp(attack, decay, release, tail=None):
    """Struck or plucked: up, then a decay to silence that the key only shortens."""
    if tail is None:
        return env("dca", [(attack, 99), (decay, 0), (release, 0)], 1)
    return env("dca", [(attack, 99), (decay, tail[1]), (tail[0], 0), (release, 0)], 2)


def static_wave(level, attack=0.01, release=0.2):
    return env("dcw", [(attack, level), (release, level)], 0)


def wave_decay(peak, rest, decay, attack=0.003, release=0.2):
    return env("dcw", [(attack, peak), (decay, rest), (release, rest)], 1)


def wave_swell(start, peak, rest, rise, settle, release=0.3):
    return env("dcw", [(0.003, start), (rise, peak), (settle, rest), (release, rest)], 2)


# ---- intent records -----------------------------------------------------------------------


def line(wave, dcw, dca, wave_b=None, dco=None, dca_kf=0, dcw_kf=0):
    return {"wave": wave, "wave_b": wave_b, "dca_key_follow": dca_kf, "dcw_key_follow": dcw_kf,
            "dco_env": dco or FLAT_PITCH, "dcw_env": dcw, "dca_env": dca}


def preset(title, l1, l2=None, select="line1", mod="none", octave=0, detune=(0, 0, 4),
           vib=("triangle", 54, 0, 0), trim=0.0):
    if l2 is None:
        l2 = l1
    return {"title": title, "line_select": select, "modulation": mod, "octave": octave,
            "detune": detune, "line1": l1, "line2": l2, "vibrato": vib, "gain_db": 0.0, "trim": trim}


def layered(title, l1, l2, detune=(0, 0, 6), **kw):
    return preset(title, l1, l2, select="line1_plus2_prime", detune=detune, **kw)


def doubled(title, l1, detune=(0, 0, 6), **kw):
    return preset(title, l1, l1, select="line1_plus1_prime", detune=detune, **kw)


INIT = {
    "title": None, "line_select": "line1", "modulation": "none", "octave": 0, "detune": (0, 0, 4),
    "line1": None, "line2": None, "vibrato": ("triangle", 54, 0, 0), "gain_db": 0.0,
}


def init_preset():
    dcw = raw_env([(121, 126), (85, 51), (19, 51), (91, 0)] + [(67, 0)] * 4, 2, 3)
    dca = raw_env([(113, 127), (83, 98), (11, 98), (83, 0)] + [(59, 0)] * 4, 2, 3)
    p = dict(INIT)
    p["line1"] = {"wave": "saw", "wave_b": None, "dca_key_follow": 0, "dcw_key_follow": 0,
                  "dco_env": FLAT_PITCH, "dcw_env": dcw, "dca_env": dca}
    p["line2"] = dict(p["line1"], wave="square")
    return p


def brass(wave, bite, body, attack=0.06, release=0.25):
    return line(wave, wave_swell(10, bite, body, attack * 1.3, 0.25),
                gate_amp(attack, 99, release, decay=0.3, sustain_level=90), dcw_kf=5)


def strings(wave, bright, attack=0.3, release=0.6, wave_b=None):
    return line(wave, env("dcw", [(attack, bright), (1.5, bright - 8), (release, bright - 10)], 1),
                gate_amp(attack, 95, release, decay=0.8, sustain_level=88), wave_b=wave_b, dcw_kf=6)


def organ(wave, timbre, wave_b=None, release=0.05):
    return line(wave, static_wave(timbre, 0.005, release), gate_amp(0.006, 96, release), wave_b=wave_b)


def plucked(wave, peak, rest, decay, wave_decay_time, release=0.25, wave_b=None, dca_kf=4, dcw_kf=6):
    return line(wave, wave_decay(peak, rest, wave_decay_time, release=release),
                pluck_amp(0.003, decay, release), wave_b=wave_b, dca_kf=dca_kf, dcw_kf=dcw_kf)


def mallet(wave, peak, rest, decay, release=0.4, wave_b=None, dca_kf=3):
    return line(wave, wave_decay(peak, rest, decay * 0.3, attack=0.002, release=release),
                pluck_amp(0.002, decay, release), wave_b=wave_b, dca_kf=dca_kf, dcw_kf=5)


def voice(wave, formant, attack=0.25, release=0.6, wave_b=None):
    return line(wave, env("dcw", [(attack * 0.8, formant), (1.0, formant - 6), (release, formant - 6)], 1),
                gate_amp(attack, 96, release, decay=0.5, sustain_level=90), wave_b=wave_b)


def pad(wave, timbre_path, attack, release, wave_b=None, level=92):
    dcw = env("dcw", timbre_path + [(release, timbre_path[-1][1])], len(timbre_path) - 1)
    return line(wave, dcw, gate_amp(attack, level, release, decay=1.0, sustain_level=level - 4), wave_b=wave_b)


def drum(wave, peak, decay, pitch=None, wave_b=None):
    return line(wave, wave_decay(peak, 5, decay * 0.6, attack=0.001, release=decay),
                env("dca", [(0.001, 99), (decay, 0), (0.05, 0)], 1), wave_b=wave_b,
                dco=pitch or FLAT_PITCH)


def presets():
    # Double Sine at a low timbre amount is two cosine cycles per period (an octave up), so
    # sounds that need their fundamental use Saw at a low amount (a cosine) instead.
    p = []
    # 1-3 Brass ensembles: saw bite opening on the attack, two detuned lines.
    p.append(layered("Brass Ens. 1", brass("saw", 88, 72), brass("saw", 80, 66), detune=(0, 0, 7)))
    p.append(layered("Brass Ens. 2", brass("saw", 92, 78, attack=0.04), brass("square", 70, 58),
                     detune=(0, 0, 9), vib=("triangle", 52, 8, 40)))
    p.append(layered("Brass Ens. 3", brass("saw", 84, 70, attack=0.09), brass("saw", 80, 64, attack=0.09),
                     detune=(1, 0, 5)))
    # 4-8 Orchestral and string ensembles: slow bows, vibrato after a delay.
    p.append(layered("Symphonic Ens. 1", strings("saw", 66), strings("saw", 58, attack=0.45),
                     detune=(0, 0, 8), vib=("triangle", 56, 12, 45)))
    p.append(layered("Symphonic Ens. 2", strings("saw", 62), brass("saw", 72, 60, attack=0.2),
                     detune=(1, 0, 6), vib=("triangle", 55, 10, 45)))
    p.append(layered("Symphonic Ens. 3", strings("saw", 70, attack=0.5, release=1.0),
                     strings("square", 52, attack=0.6, release=1.0),
                     detune=(0, 7, 5), vib=("triangle", 54, 12, 50)))
    p.append(doubled("String Ens. 1", strings("saw", 64), detune=(0, 0, 10), vib=("triangle", 56, 12, 40)))
    p.append(layered("String Ens. 2", strings("saw", 60, attack=0.4), strings("saw", 56, attack=0.5),
                     detune=(-1, 0, 8), vib=("triangle", 58, 14, 40)))
    # 9-10 Synth ensembles: pulse layers, slower pads.
    p.append(layered("Synth Ens. 1", pad("pulse", [(0.3, 60), (1.5, 48)], 0.2, 0.7),
                     pad("saw", [(0.4, 55), (1.8, 44)], 0.25, 0.7), detune=(0, 0, 12)))
    p.append(layered("Synth Ens. 2", pad("square", [(0.5, 66), (2.0, 50)], 0.35, 1.0, wave_b="saw"),
                     pad("saw", [(0.5, 58), (2.0, 46)], 0.4, 1.0), detune=(0, 0, 14)))
    # 11 Light Harp
    p.append(layered("Light Harp", plucked("saw", 62, 12, 2.2, 0.4, release=0.8),
                     plucked("double_sine", 30, 5, 2.6, 0.6, release=0.8), detune=(1, 0, 3)))
    # 12 Mars Sound: low ring-modulated drone with a slow wobble.
    p.append(layered("Mars Sound", pad("reso2", [(2.0, 70), (4.0, 40), (4.0, 62)], 1.2, 2.5),
                     pad("saw", [(1.5, 40), (3.0, 55)], 1.2, 2.5),
                     mod="ring", octave=-1, detune=(0, 5, 12), vib=("triangle", 20, 30, 0)))
    # 13 Southern Wing, 14 Magical Wind: airy pads.
    p.append(layered("Southern Wing", pad("pulse", [(1.2, 58), (3.0, 38)], 0.8, 1.5, wave_b="double_sine"),
                     pad("saw", [(1.5, 48), (3.0, 36)], 0.9, 1.5), detune=(1, 0, 8),
                     vib=("triangle", 50, 10, 40)))
    p.append(layered("Magical Wind", pad("double_sine", [(2.0, 62), (3.0, 30), (3.0, 50)], 1.5, 2.0),
                     pad("saw", [(2.5, 40)], 1.8, 2.0),
                     mod="noise", detune=(0, 0, 20), vib=("triangle", 40, 16, 30)))
    # 15 Funky Horn, 16 Slap Horn: short brass stabs.
    p.append(layered("Funky Horn", line("saw", wave_swell(20, 95, 60, 0.03, 0.15),
                                        gate_amp(0.02, 99, 0.12, decay=0.25, sustain_level=82), dcw_kf=5),
                     line("square", wave_decay(80, 50, 0.2), gate_amp(0.02, 96, 0.12, decay=0.25, sustain_level=80)),
                     detune=(0, 0, 6)))
    p.append(doubled("Slap Horn", line("saw", wave_decay(96, 55, 0.12, attack=0.002),
                                       gate_amp(0.004, 99, 0.1, decay=0.2, sustain_level=78)),
                     detune=(0, 0, 8)))
    # 17 Sweet Strings
    p.append(doubled("Sweet Strings", strings("saw", 56, attack=0.5, release=0.9, wave_b="double_sine"),
                     detune=(0, 0, 9), vib=("triangle", 60, 14, 35)))
    # 18 Light Attack: soft pad with a plucked front.
    p.append(layered("Light Attack", plucked("pulse", 70, 20, 1.0, 0.25, release=0.6),
                     pad("saw", [(0.8, 46), (2.0, 38)], 0.6, 0.9), detune=(1, 0, 6)))
    # 19 Synth Harp, 20 Metallic Sound
    p.append(preset("Synth Harp", plucked("saw", 75, 10, 1.8, 0.3, release=0.6, wave_b="square")))
    p.append(layered("Metallic Sound", mallet("square", 80, 30, 2.5), mallet("pulse", 60, 25, 2.0),
                     mod="ring", detune=(1, 7, 0)))
    # 21-25 Organs and accordion: gated, static timbre.
    p.append(layered("Jazz Organ 1", organ("saw", 12), organ("saw", 22), detune=(1, 0, 2)))
    p.append(layered("Jazz Organ 2", line("saw", wave_decay(70, 14, 0.08), gate_amp(0.005, 96, 0.05)),
                     organ("double_sine", 15), detune=(0, 0, 0), vib=("triangle", 70, 6, 0)))
    p.append(layered("Pipe Organ 1", organ("square", 48, release=0.25), organ("double_sine", 30, release=0.25),
                     detune=(1, 0, 0)))
    p.append(layered("Pipe Organ 2", organ("saw", 55, release=0.3), organ("square", 40, release=0.3),
                     detune=(-1, 0, 0)))
    p.append(doubled("Accordion", line("saw", static_wave(58, 0.03, 0.1),
                                       gate_amp(0.03, 96, 0.1), wave_b="square"),
                     detune=(0, 0, 12), vib=("triangle", 62, 4, 0)))
    # 26-30 Voices: resonant waves as formants, slow vibrato.
    p.append(doubled("Female Chorus", voice("reso2", 46), detune=(0, 0, 10), vib=("triangle", 56, 16, 35)))
    p.append(layered("Male Chorus", voice("reso1", 38), voice("reso2", 34, attack=0.3), octave=-1,
                     detune=(0, 0, 8), vib=("triangle", 52, 14, 40)))
    p.append(layered("Space Voice 1", voice("reso3", 44, attack=0.6, release=1.2),
                     pad("double_sine", [(1.0, 40), (3.0, 30)], 0.8, 1.2), detune=(0, 0, 14),
                     vib=("triangle", 48, 20, 50)))
    p.append(layered("Space Voice 2", voice("reso2", 52, attack=0.8, release=1.5),
                     voice("reso1", 40, attack=1.0, release=1.5), detune=(1, 0, 10),
                     vib=("triangle", 44, 18, 60)))
    p.append(preset("Wah Voice", line("reso2", wave_swell(8, 62, 30, 0.18, 0.35),
                                      gate_amp(0.06, 96, 0.3, decay=0.3, sustain_level=88)),
                    vib=("triangle", 56, 10, 40)))
    # 31-41 Solo winds and strings.
    p.append(preset("Trumpet", brass("saw", 94, 78, attack=0.05, release=0.15), vib=("triangle", 58, 10, 45)))
    p.append(preset("Flute", line("saw", env("dcw", [(0.08, 22), (0.5, 10), (0.2, 10)], 1),
                                  gate_amp(0.08, 96, 0.15, decay=0.3, sustain_level=90)),
                    vib=("triangle", 58, 14, 40)))
    p.append(preset("Whistle", line("saw", static_wave(0, 0.01, 0.1),
                                    gate_amp(0.04, 96, 0.12)), vib=("triangle", 64, 18, 25)))
    p.append(preset("Violin", strings("saw", 68, attack=0.15, release=0.3), vib=("triangle", 62, 18, 30)))
    p.append(preset("Cello", strings("saw", 58, attack=0.2, release=0.4), octave=-1, vib=("triangle", 56, 16, 35)))
    p.append(preset("Blues Harmonica", line("square", wave_swell(30, 72, 56, 0.06, 0.3),
                                            gate_amp(0.04, 96, 0.1, decay=0.3, sustain_level=90), wave_b="saw"),
                    vib=("square", 66, 8, 30)))
    p.append(preset("Shakuhachi", line("saw", env("dcw", [(0.15, 34), (0.6, 14), (0.2, 14)], 1),
                                       gate_amp(0.12, 96, 0.2, decay=0.4, sustain_level=86)),
                    vib=("triangle", 50, 20, 55)))
    p.append(preset("Koto", plucked("saw", 78, 15, 1.6, 0.2, release=0.4)))
    p.append(preset("Shamisen", plucked("pulse", 88, 25, 0.9, 0.1, release=0.2)))
    p.append(doubled("Qanun", plucked("saw", 80, 20, 1.4, 0.25, release=0.5), detune=(0, 0, 5)))
    p.append(preset("Synth Reed", line("pulse", static_wave(64, 0.02, 0.1),
                                       gate_amp(0.02, 96, 0.1, decay=0.2, sustain_level=92)),
                    vib=("triangle", 60, 8, 40)))
    # 42 Pearl Drop: glassy bell drop.
    p.append(layered("Pearl Drop", mallet("double_sine", 60, 10, 2.4), mallet("saw", 40, 5, 1.6),
                     detune=(2, 0, 0)))
    # 43-45 Reeds and soft attacks.
    p.append(layered("Double Reed", line("square", static_wave(70, 0.03, 0.1),
                                         gate_amp(0.03, 96, 0.12, decay=0.3, sustain_level=90)),
                     line("pulse", static_wave(50, 0.03, 0.1), gate_amp(0.03, 90, 0.12)),
                     detune=(1, 0, 2), vib=("triangle", 58, 10, 40)))
    p.append(preset("Meow Attack", line("reso1", wave_swell(5, 70, 30, 0.15, 0.3),
                                        gate_amp(0.02, 96, 0.15, decay=0.4, sustain_level=80),
                                        dco=env("dco", [(0.001, 8), (0.12, 0)], 1)),
                    vib=("triangle", 60, 6, 30)))
    p.append(layered("Soft Attack", pad("saw", [(0.6, 50), (2.0, 40)], 0.5, 0.8),
                     pad("square", [(0.7, 40), (2.0, 34)], 0.6, 0.8), detune=(0, 0, 8)))
    # 46-47 Fantasy pads: evolving timbre sweeps.
    p.append(layered("Fantasy 1", pad("saw", [(1.5, 76), (3.0, 30), (3.0, 60)], 0.5, 1.5, wave_b="pulse"),
                     mallet("double_sine", 50, 10, 3.0), detune=(1, 0, 6), vib=("triangle", 50, 12, 50)))
    p.append(layered("Fantasy 2", pad("square", [(2.0, 68), (2.5, 36), (2.5, 58)], 0.8, 1.8),
                     pad("reso3", [(1.0, 40), (3.0, 60)], 1.0, 1.8), detune=(0, 7, 8),
                     vib=("triangle", 46, 18, 60)))
    # 48 Plunk Extend, 49 Slash Reed, 50 Synth Sitar
    p.append(preset("Plunk Extend", plucked("square", 70, 28, 3.0, 0.5, release=1.0, dca_kf=2)))
    p.append(preset("Slash Reed", line("saw", wave_decay(98, 68, 0.1, attack=0.002),
                                       gate_amp(0.01, 99, 0.12, decay=0.2, sustain_level=88), wave_b="pulse"),
                    vib=("triangle", 60, 8, 40), trim=-3.5))
    p.append(layered("Synth Sitar", plucked("reso3", 70, 40, 2.2, 0.8, release=0.5),
                     plucked("saw", 60, 30, 2.0, 0.6, release=0.5), detune=(0, 0, 3)))
    # 51-60 Keyboards.
    p.append(layered("Piano 1", plucked("saw", 64, 18, 2.8, 0.5, release=0.3, dca_kf=5),
                     plucked("double_sine", 40, 10, 3.2, 0.8, release=0.3, dca_kf=5), detune=(0, 0, 3)))
    p.append(layered("Piano 2", plucked("square", 58, 16, 2.6, 0.45, release=0.3, dca_kf=5),
                     plucked("saw", 50, 12, 3.0, 0.6, release=0.3, dca_kf=5), detune=(1, 0, 2)))
    p.append(doubled("Piano 3", plucked("saw", 70, 20, 2.4, 0.4, release=0.3, dca_kf=6), detune=(0, 0, 4)))
    p.append(doubled("Honky-Tonk Piano", plucked("saw", 72, 22, 2.2, 0.35, release=0.3, dca_kf=5),
                     detune=(0, 0, 18)))
    p.append(layered("Elec. Piano", mallet("saw", 34, 6, 3.0), mallet("double_sine", 30, 4, 1.2),
                     detune=(1, 0, 4), vib=("triangle", 60, 4, 40)))
    p.append(layered("Harpsichord 1", plucked("pulse", 90, 50, 1.6, 0.6, release=0.15, dcw_kf=7),
                     plucked("saw", 80, 45, 1.5, 0.6, release=0.15, dcw_kf=7), detune=(1, 0, 0)))
    p.append(doubled("Harpsichord 2", plucked("square", 88, 48, 1.4, 0.5, release=0.15, dcw_kf=7),
                     detune=(0, 0, 5)))
    p.append(preset("Synth Clavi.", plucked("pulse", 96, 40, 0.8, 0.12, release=0.08)))
    p.append(layered("Metal Honky-Tonk", plucked("saw", 74, 24, 2.0, 0.35, release=0.3),
                     plucked("pulse", 64, 20, 2.0, 0.3, release=0.3),
                     mod="ring", detune=(0, 0, 16)))
    p.append(layered("Double Attack", plucked("saw", 80, 20, 1.2, 0.2, release=0.3),
                     line("square", wave_decay(70, 30, 0.4),
                          env("dca", [(0.12, 0), (0.004, 96), (1.4, 0), (0.3, 0)], 2)),
                     detune=(1, 0, 0)))
    # 61-70 Bells and mallets.
    p.append(layered("Bells", mallet("double_sine", 70, 20, 3.5, release=1.2), mallet("square", 60, 15, 3.0, release=1.2),
                     mod="ring", detune=(1, 4, 10)))
    p.append(layered("Carillon", mallet("double_sine", 80, 25, 5.0, release=2.0), mallet("pulse", 50, 10, 4.0, release=2.0),
                     mod="ring", octave=-1, detune=(2, 3, 0)))
    p.append(layered("Synth Celesta", mallet("double_sine", 50, 8, 1.6), mallet("saw", 30, 4, 1.0),
                     octave=1, detune=(1, 0, 0)))
    p.append(preset("Synth Vib. 1", mallet("saw", 30, 2, 2.0, release=0.8), vib=("triangle", 68, 10, 0)))
    p.append(doubled("Synth Vib. 2", mallet("saw", 34, 4, 2.4, release=0.8),
                     detune=(0, 0, 6), vib=("triangle", 66, 12, 0)))
    p.append(layered("Synth Vib. 3", mallet("saw", 36, 4, 2.0), mallet("square", 26, 2, 1.4),
                     detune=(2, 0, 0), vib=("triangle", 70, 10, 0)))
    p.append(layered("Bell-Lyra", mallet("square", 66, 18, 2.6), mallet("double_sine", 50, 10, 2.0),
                     mod="ring", detune=(1, 7, 0)))
    p.append(preset("Xylophone", mallet("saw", 54, 4, 0.45, release=0.2, dca_kf=4), octave=1))
    p.append(preset("Soft Xylophone", mallet("saw", 30, 2, 0.55, release=0.25, dca_kf=4), octave=1))
    p.append(layered("Marimba", mallet("saw", 28, 0, 0.7, release=0.25, dca_kf=4),
                     mallet("saw", 16, 0, 0.4, release=0.2, dca_kf=4), detune=(2, 0, 0)))
    # 71-76 Guitars.
    p.append(layered("Aco. Guitar 1", plucked("saw", 70, 14, 1.8, 0.3, release=0.3),
                     plucked("pulse", 56, 10, 1.5, 0.25, release=0.3), detune=(0, 0, 4)))
    p.append(preset("Aco. Guitar 2", plucked("square", 66, 12, 2.0, 0.35, release=0.3)))
    p.append(doubled("Semiaco. Guitar", plucked("saw", 60, 24, 2.4, 0.5, release=0.3),
                     detune=(0, 0, 5), vib=("triangle", 60, 4, 30)))
    p.append(layered("Feedback", line("saw", env("dcw", [(0.05, 80), (1.5, 60), (2.0, 90), (0.3, 90)], 2),
                                      gate_amp(0.01, 99, 0.3, decay=0.4, sustain_level=90)),
                     line("square", env("dcw", [(2.0, 10), (2.5, 88), (0.3, 88)], 1),
                          env("dca", [(1.2, 0), (1.8, 92), (0.3, 0)], 1)),
                     detune=(1, 7, 0), vib=("triangle", 62, 10, 60)))
    p.append(preset("Elec. Guitar 1", plucked("saw", 76, 34, 2.6, 0.6, release=0.3)))
    p.append(layered("Elec. Guitar 2", plucked("pulse", 88, 60, 3.0, 0.8, release=0.3),
                     plucked("saw", 80, 55, 3.0, 0.8, release=0.3), detune=(0, 0, 6),
                     vib=("triangle", 60, 6, 40)))
    # 77-80 Basses.
    p.append(preset("Elec. Bass 1", plucked("saw", 58, 16, 2.0, 0.3, release=0.12, dca_kf=2), octave=-1))
    p.append(layered("Elec. Bass 2", plucked("square", 60, 18, 1.8, 0.3, release=0.12, dca_kf=2),
                     plucked("double_sine", 30, 10, 1.8, 0.4, release=0.12, dca_kf=2),
                     octave=-1, detune=(-1, 0, 0)))
    p.append(preset("Slap Bass", plucked("pulse", 92, 26, 1.2, 0.08, release=0.1, dca_kf=2), octave=-1))
    p.append(layered("Metallic Bass", plucked("saw", 80, 30, 1.4, 0.15, release=0.1, dca_kf=2),
                     plucked("square", 60, 20, 1.4, 0.15, release=0.1, dca_kf=2),
                     mod="ring", octave=-1, detune=(0, 7, 0)))
    # 81-90 Drums and percussion: short envelopes, pitch drops, noise.
    p.append(preset("Synth Drums 1", drum("saw", 20, 0.35, pitch_blip(14, 0.12)), octave=-1))
    p.append(layered("Synth Drums 2", drum("saw", 30, 0.3, pitch_blip(18, 0.09)),
                     drum("saw", 60, 0.12), mod="noise", octave=-1))
    p.append(preset("Synth Drums 3", drum("reso1", 50, 0.45, pitch_blip(10, 0.2)), octave=-1))
    p.append(layered("Synth Clapper", drum("saw", 70, 0.18), drum("square", 90, 0.22),
                     mod="noise", octave=1))
    p.append(layered("Tambourine", drum("square", 95, 0.35), drum("pulse", 99, 0.3),
                     mod="noise", octave=1, detune=(1, 0, 0)))
    p.append(layered("Cowbell", drum("square", 60, 0.35), drum("square", 60, 0.3),
                     mod="ring", detune=(0, 9, 0), octave=1))
    p.append(preset("Conga", drum("saw", 28, 0.4, pitch_blip(5, 0.05))))
    p.append(preset("Tabla", drum("reso2", 36, 0.5, pitch_blip(7, 0.15))))
    p.append(layered("Afro-Percussion", drum("saw", 30, 0.3, pitch_blip(9, 0.06)),
                     drum("pulse", 70, 0.08), mod="noise"))
    p.append(layered("Steel Drum", mallet("double_sine", 56, 14, 1.2, release=0.3),
                     mallet("square", 40, 8, 0.9, release=0.3), mod="ring", detune=(1, 7, 0)))
    # 91-100 Effects and drones.
    p.append(layered("Motorcycle", line("saw", static_wave(70, 0.01, 0.4), gate_amp(0.05, 96, 0.4),
                                        dco=env("dco", [(1.5, 40), (2.0, 24)], 1)),
                     line("pulse", static_wave(80, 0.01, 0.4), gate_amp(0.05, 90, 0.4)),
                     mod="noise", octave=-1, detune=(-2, 0, 0), vib=("square", 90, 40, 0)))
    p.append(layered("Jet Roar", pad("saw", [(1.0, 90), (4.0, 60)], 0.6, 2.0),
                     pad("square", [(2.0, 99)], 0.8, 2.0), mod="noise", octave=-1,
                     vib=("triangle", 30, 20, 0)))
    p.append(layered("Explosion", line("saw", wave_decay(99, 10, 1.5, attack=0.001, release=1.5),
                                       env("dca", [(0.002, 99), (3.0, 0), (1.0, 0)], 1),
                                       dco=pitch_blip(24, 1.0)),
                     line("pulse", wave_decay(99, 20, 2.0, attack=0.001, release=1.5),
                          env("dca", [(0.002, 99), (3.5, 0), (1.0, 0)], 1)),
                     mod="noise", octave=-1, detune=(-2, 0, 0)))
    p.append(layered("Typhoon Sound", pad("saw", [(3.0, 85), (4.0, 40), (4.0, 80)], 0.8, 3.0),
                     pad("square", [(3.0, 70), (5.0, 95)], 1.0, 3.0), mod="noise", octave=-1,
                     vib=("triangle", 12, 40, 0)))
    p.append(layered("Cavernous Sound", pad("reso1", [(2.0, 45), (5.0, 30)], 1.2, 4.0),
                     pad("double_sine", [(3.0, 30)], 1.5, 4.0), mod="ring", octave=-1, detune=(-1, 0, 9),
                     vib=("triangle", 18, 24, 50)))
    p.append(layered("Scratch Sound", line("saw", wave_decay(95, 30, 0.2, attack=0.001, release=0.1),
                                           env("dca", [(0.003, 99), (0.3, 0), (0.05, 0)], 1),
                                           dco=env("dco", [(0.05, 40), (0.2, 0)], 1)),
                     drum("pulse", 90, 0.25), mod="noise"))
    p.append(preset("Computer Game", line("square", static_wave(60, 0.002, 0.05), gate_amp(0.003, 96, 0.04),
                                          wave_b="pulse"), octave=1, vib=("square", 92, 60, 0), trim=-3.0))
    p.append(preset("Laser Gun", line("saw", wave_decay(99, 30, 0.3, attack=0.001, release=0.1),
                                      env("dca", [(0.002, 99), (0.6, 0), (0.05, 0)], 1),
                                      dco=env("dco", [(0.001, 100), (0.35, 0)], 1))))
    p.append(layered("Miracle", pad("reso3", [(2.0, 70), (3.0, 40), (3.0, 65)], 1.0, 2.5, wave_b="reso2"),
                     mallet("double_sine", 60, 20, 4.0, release=2.0), octave=1, detune=(1, 0, 8),
                     vib=("triangle", 40, 16, 40)))
    p.append(preset("Sweep", line("saw", env("dcw", [(4.0, 99), (4.0, 0), (0.8, 0)], 1),
                                  gate_amp(0.3, 96, 0.8, decay=1.0, sustain_level=90), wave_b="pulse"),
                    vib=("triangle", 30, 8, 0)))
    return p


# ---- gain staging ---------------------------------------------------------------------------

# One note at full velocity should peak near this level (full scale 1.0), so that a four-note
# chord stays below full scale. The engine scales the voice sum by 0.35355338 * 2.57.
NOTE_PEAK = 0.24
OUTPUT_SCALE = 0.35355338 * 2.57
GAIN_FLOOR_DB = -13.4


def dca_gain(level):
    g = 10 ** ((min(max(level, 0), 99) - 99) / 40.0)
    return max((g - 0.003349655) / 0.99665034, 0.0)


def active_lines(p):
    return {"line1": ["line1"], "line2": ["line2"], "line1_plus2_prime": ["line1", "line2"],
            "line1_plus1_prime": ["line1", "line1"]}[p["line_select"]]


def peak_level(line):
    return max(conv_level("dca", raw) for _, raw in line["dca_env"]["stages"])


def lower_dca(line, steps):
    e = line["dca_env"]
    stages = []
    for raw_rate, raw_level in e["stages"]:
        level = conv_level("dca", raw_level)
        if level > 0:
            level = max(level - steps, 1)
        stages.append((raw_rate, raw_for(conv_level, "dca", level)))
    return dict(line, dca_env=raw_env(stages, e["sustain_step"], e["end_step"]))


def stage_gain(p):
    """Sets gain_db (one decimal, -13.4 .. 0) for a one-note peak near NOTE_PEAK; when the
    floor is not enough, the amplitude envelopes come down instead (0.5 dB per level)."""
    est = sum(dca_gain(peak_level(p[k])) for k in active_lines(p)) * OUTPUT_SCALE
    # `trim` (dB) lowers sounds whose waves carry a large DC offset: the engine's DC blocker
    # shifts them, and their peaks grow beyond what the levels predict.
    gain_db = 20 * math.log10(NOTE_PEAK / est) + p.get("trim", 0.0)
    if gain_db < GAIN_FLOOR_DB:
        steps = int(math.ceil((GAIN_FLOOR_DB - gain_db) * 2))
        p = dict(p, line1=lower_dca(p["line1"], steps), line2=lower_dca(p["line2"], steps))
        gain_db = GAIN_FLOOR_DB
    return dict(p, gain_db=max(min(math.floor(gain_db * 10) / 10, 0.0), GAIN_FLOOR_DB))


# ---- text form -----------------------------------------------------------------------------


def slug(title):
    return re.sub(r"[^a-z0-9]+", "_", title.lower()).strip("_")


def fmt_float(x):
    """Shortest round-trip form of a 32-bit float, always with a fraction or exponent."""
    x = float(x)
    if x == int(x) and abs(x) < 1e16:
        return "%d.0" % int(x)
    return repr(x)


class Writer:
    def __init__(self):
        self.out = []

    def value(self, v, indent):
        pad = "  " * (indent + 1)
        end_pad = "  " * indent
        if v is None:
            return "null"
        if isinstance(v, bool):
            return "true" if v else "false"
        if isinstance(v, int):
            return str(v)
        if isinstance(v, float):
            return fmt_float(v)
        if isinstance(v, str):
            return '"' + v.replace("\\", "\\\\").replace('"', '\\"') + '"'
        if isinstance(v, list):
            if not v:
                return "[]"
            items = [pad + self.value(x, indent + 1) for x in v]
            return "[\r\n" + ",\r\n".join(items) + "\r\n" + end_pad + "]"
        if isinstance(v, dict):
            if not v:
                return "{}"
            items = [pad + self.value(k, 0) + ": " + self.value(x, indent + 1) for k, x in v.items()]
            return "{\r\n" + ",\r\n".join(items) + "\r\n" + end_pad + "}"
        raise TypeError(type(v))


def envelope_json(e):
    # Stage values are whole raw numbers and are written without a fraction.
    return {"stages": [{"rate": int(r), "level": int(l)} for r, l in e["stages"]],
            "sustain_step": e["sustain_step"], "end_step": e["end_step"]}


def line_json(l):
    return {"wave": l["wave"], "wave_b": l["wave_b"], "dca_key_follow": l["dca_key_follow"],
            "dcw_key_follow": l["dcw_key_follow"], "dco_env": envelope_json(l["dco_env"]),
            "dcw_env": envelope_json(l["dcw_env"]), "dca_env": envelope_json(l["dca_env"])}


def preset_json(pid, name, p):
    vib = p["vibrato"]
    return {"id": pid, "name": name, "values": {
        "line_select": p["line_select"], "modulation": p["modulation"], "octave": p["octave"],
        "detune": {"oct": p["detune"][0], "note": p["detune"][1], "fine": p["detune"][2]},
        "line1": line_json(p["line1"]), "line2": line_json(p["line2"]),
        "vibrato_wave": vib[0], "vibrato_rate": vib[1], "vibrato_depth": vib[2], "vibrato_delay": vib[3],
        "gain_db": float(p["gain_db"])}}


def check_ranges(p):
    assert p["line_select"] in ("line1", "line2", "line1_plus2_prime", "line1_plus1_prime")
    assert p["modulation"] in ("none", "ring", "noise")
    assert -1 <= p["octave"] <= 1
    assert -3 <= p["detune"][0] <= 3 and -11 <= p["detune"][1] <= 11 and -60 <= p["detune"][2] <= 60
    for k in ("line1", "line2"):
        l = p[k]
        assert 0 <= l["dca_key_follow"] <= 9 and 0 <= l["dcw_key_follow"] <= 9
    assert all(0 <= x <= 99 for x in p["vibrato"][1:])
    assert -13.4 <= p["gain_db"] <= 0.0


TITLES = [
    "Brass Ens. 1", "Brass Ens. 2", "Brass Ens. 3", "Symphonic Ens. 1", "Symphonic Ens. 2",
    "Symphonic Ens. 3", "String Ens. 1", "String Ens. 2", "Synth Ens. 1", "Synth Ens. 2", "Light Harp",
    "Mars Sound", "Southern Wing", "Magical Wind", "Funky Horn", "Slap Horn", "Sweet Strings",
    "Light Attack", "Synth Harp", "Metallic Sound", "Jazz Organ 1", "Jazz Organ 2", "Pipe Organ 1",
    "Pipe Organ 2", "Accordion", "Female Chorus", "Male Chorus", "Space Voice 1", "Space Voice 2",
    "Wah Voice", "Trumpet", "Flute", "Whistle", "Violin", "Cello", "Blues Harmonica", "Shakuhachi", "Koto",
    "Shamisen", "Qanun", "Synth Reed", "Pearl Drop", "Double Reed", "Meow Attack", "Soft Attack",
    "Fantasy 1", "Fantasy 2", "Plunk Extend", "Slash Reed", "Synth Sitar", "Piano 1", "Piano 2", "Piano 3",
    "Honky-Tonk Piano", "Elec. Piano", "Harpsichord 1", "Harpsichord 2", "Synth Clavi.",
    "Metal Honky-Tonk", "Double Attack", "Bells", "Carillon", "Synth Celesta", "Synth Vib. 1",
    "Synth Vib. 2", "Synth Vib. 3", "Bell-Lyra", "Xylophone", "Soft Xylophone", "Marimba",
    "Aco. Guitar 1", "Aco. Guitar 2", "Semiaco. Guitar", "Feedback", "Elec. Guitar 1", "Elec. Guitar 2",
    "Elec. Bass 1", "Elec. Bass 2", "Slap Bass", "Metallic Bass", "Synth Drums 1", "Synth Drums 2",
    "Synth Drums 3", "Synth Clapper", "Tambourine", "Cowbell", "Conga", "Tabla", "Afro-Percussion",
    "Steel Drum", "Motorcycle", "Jet Roar", "Explosion", "Typhoon Sound", "Cavernous Sound",
    "Scratch Sound", "Computer Game", "Laser Gun", "Miracle", "Sweep",
]


def bank_text():
    entries = [preset_json("init", "[00] Init", init_preset())]
    ps = presets()
    assert [p["title"] for p in ps] == TITLES, "titles out of order"
    for i, p in enumerate(ps, start=1):
        p = stage_gain(p)
        check_ranges(p)
        pid = "qvbank_%02d_%s" % (i - 1, slug(p["title"]))
        name = "[%02d] %s" % (i, p["title"])
        entries.append(preset_json(pid, name, p))
    return Writer().value({"presets": entries}, 0) + "\r\n"


def main():
    ap = argparse.ArgumentParser(description=__doc__.splitlines()[0])
    ap.add_argument("--out", default=BANK)
    ap.add_argument("--check", action="store_true", help="compare with the committed bank instead of writing")
    args = ap.parse_args()
    text = bank_text().encode("utf-8")
    if args.check:
        with open(args.out, "rb") as f:
            same = f.read() == text
        if not same:
            print("factory bank differs from the generator's output: re-run tools/make_factory_bank.py",
                  file=sys.stderr)
        return 0 if same else 1
    with open(args.out, "wb") as f:
        f.write(text)
    return 0


if __name__ == "__main__":
    sys.exit(main())
