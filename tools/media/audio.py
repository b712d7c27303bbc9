"""Sounds: the message chime (sox) and the voice messages
(espeak-ng -> sox -> oggenc).  All steps are repeatable: sox runs with a fixed
random seed and without dither, oggenc gets a serial number derived from the
file name."""

import os
import shutil
import subprocess
import tempfile
import zlib

import cast

SOX = ["sox", "-R", "-D", "-V1"]


def _run(cmd, **kw):
    subprocess.run(cmd, check=True, **kw)


def message_chime(out_path):
    """Two soft bell tones, B5 then E6, about a third of a second."""
    os.makedirs(os.path.dirname(out_path), exist_ok=True)
    with tempfile.TemporaryDirectory() as tmp:
        a = os.path.join(tmp, "a.wav")
        b = os.path.join(tmp, "b.wav")
        _run(SOX + ["-n", "-r", "44100", "-c", "1", "-b", "16", a, "synth", "0.12", "sine", "987.77",
                    "fade", "q", "0.004", "0.12", "0.09", "vol", "0.6"])
        _run(SOX + ["-n", "-r", "44100", "-c", "1", "-b", "16", b, "synth", "0.26", "sine", "1318.51",
                    "fade", "q", "0.004", "0.26", "0.22", "vol", "0.6"])
        _run(SOX + ["-m", a, "|sox -R -D -V1 %s -p pad 0.085" % b, "-b", "16", out_path, "gain", "-n", "-3"])


# Extra sox effects for speakers whose voice should not sound like a person
# talking into a phone.
SPECIAL_EFFECTS = {
    "Городской помощник": ["overdrive", "4", "flanger", "0", "2", "0", "71", "0.5", "sine", "25"],
    # the hidden caller sounds hoarse, as if from a smoky campfire
    "Скрытый номер": ["overdrive", "3", "10", "lowpass", "4200"],
}


def voice_clip(out_path, speaker, text):
    voice, pitch, speed = cast.voice_for(speaker)
    os.makedirs(os.path.dirname(out_path), exist_ok=True)
    with tempfile.TemporaryDirectory() as tmp:
        src = os.path.join(tmp, "text.txt")
        with open(src, "w", encoding="utf-8") as f:
            f.write(text)
        raw = os.path.join(tmp, "raw.wav")
        _run(["espeak-ng", "-v", voice, "-p", str(pitch), "-s", str(speed), "-g", "3",
              "-f", src, "-w", raw])
        wav = os.path.join(tmp, "voice.wav")
        fx = SPECIAL_EFFECTS.get(speaker, [])
        # a phone microphone: no rumble, a soft top, gentle compression, a little room
        _run(SOX + [raw, "-r", "22050", "-c", "1", "-b", "16", wav] + fx +
             ["highpass", "110", "lowpass", "6500", "equalizer", "2500", "1q", "3",
              "compand", "0.01,0.2", "-70,-70,-50,-32,-30,-18,-12,-9,0,-4", "-2",
              "reverb", "12", "50", "30", "pad", "0.25", "0.35", "gain", "-n", "-1"])
        serial = zlib.crc32(os.path.basename(out_path).encode("utf-8")) & 0x7FFFFFFF
        ogg = os.path.join(tmp, "out.ogg")
        _run(["oggenc", "-Q", "-q", "3", "--serial", str(serial), "-o", ogg, wav])
        shutil.copyfile(ogg, out_path)
