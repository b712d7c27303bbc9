#!/usr/bin/env python3
"""Compile the story script (tools/story/script/*.txt) into the files the game loads.

    python3 tools/story/compile.py            regenerate the shipped story files
    python3 tools/story/compile.py --check    parse and validate only, write nothing
    python3 tools/story/compile.py --verify   validate, and fail when a shipped file is not what the script compiles to
    python3 tools/story/compile.py --stats    regenerate, then print reading time and wall-clock span

Outputs (UTF-8 with a byte-order mark, two-blank indentation):
    assets/gc_Russian.json                       game context: lock table, characters
    assets/story/NN_name.json                    one thread per script file NN_name.txt
    assets/achievements/achievements_Russian.json
    tools/story/media.json                       manifest of pictures, voices and avatars
    tools/story/released.txt                     every released state, extended when the release goes up

The script format is described in tools/story/README.md.
Standard library only.
"""

import collections
import heapq
import json
import math
import os
import re
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, HERE)
import storynames  # noqa: E402
ROOT = os.path.normpath(os.path.join(HERE, "..", ".."))
SCRIPT_DIR = os.path.join(HERE, "script")
ASSETS = os.path.join(ROOT, "assets")
STORY_OUT = os.path.join(ASSETS, "story")
GC_OUT = os.path.join(ASSETS, "gc_Russian.json")
ACH_OUT = os.path.join(ASSETS, "achievements", "achievements_Russian.json")
MEDIA_OUT = os.path.join(HERE, "media.json")
RELEASED = os.path.join(HERE, "released.txt")

LANG = "Russian"
MODULE = "parlevo"
MIN_DATE = "0001-01-01T00:00:00"

# The names the game itself relies on come from its header (src/core/StoryNames.h).
NAMES = storynames.load()
GROUP_DIALOG = NAMES["GroupChat"]
PARTICIPANTS = NAMES["Participants"]
GROUP_SEPARATOR = " — "
HISTORY_STATES = NAMES["HistoryStates"]
NOTIFICATION_STATE = 37
OPENING_TAIL = NAMES["OpeningHistoryLastLine"]
NEWS_TAIL = "Читать далее..."

# The lock table is fixed in the game; it is written into the game context for tooling.
# (locked targets, unlocking states, lock message, unlock message, repeat message)
LOCK_RECORDS = [
    ([402, 425], [426],
     "У вас нет документа под печать, получите его в Терминале.",
     "Вам дали пустой документ. Нужно поставить печать #1 и печать #2.",
     "Документ уже получен."),
    ([474, 432], [402],
     "У вас нет печати #1",
     "Ура! Печать #1 поставлена!",
     "Не нужно ставить печать два раза."),
    ([475, 431], [425],
     "У вас нет печати #2",
     "Ура! Печать #2 поставлена!",
     "Не нужно ставить печать два раза."),
    ([1067, 1068], [1069],
     "Не полезу туда. Я не знаю, что мы ищем, надо поискать какие-нибудь зацепки.",
     "Я нашла ноутбук, но он требует ввести логин и пароль. Может, их можно отыскать где-то в доме? "
     "И еще... Когда мы попадем в её компьютер, это ведь не будет считаться взломом?.. "
     "мы же хотим лишь выяснить куда она пропала...",
     "Что вводить первым?"),
    ([1077, 1071], [1067],
     "Я не знаю логин(((",
     "Внутри шкафчика прилеплена бумажка! Логин: BbfnlnRetbu. Надо ввести его вместе с паролем!",
     "Я уже знаю логин, нет смысла туда лезть."),
    ([1076, 1074], [1068],
     "Я не знаю пароль(((",
     "Как-то мне стрёмно по карманам лазать, конечно... Но это того стоило. Я нашла билетик в кино, "
     "чек из Мака и огрызок бумажки с паролем! Вот он: moonlitgardenpath. Не очень оптимистично( "
     "В любом случае его нужно ввести с логином.",
     "Я уже знаю пароль, нет смысла туда лезть."),
]

# States the game gives a fixed meaning; they are never handed out automatically and
# every one of them must be pinned somewhere in the script.
RESERVED_IDS = sorted({NOTIFICATION_STATE, *HISTORY_STATES,
                       *(s for r in LOCK_RECORDS for s in r[0] + r[1])})

AUTO_ID_BASE = 100      # thread N gets automatic ids from N*1000+100 to N*1000+999
AUTO_ID_SPAN = 1000

STATS_START_HOURS = (7, 13, 19, 23)  # local start times --stats plays from, today

TYPING_RATE = 12.0      # characters per second at the default typing speed
LOCK_RATE = 7.0         # lock-record messages
FULLSCREEN_SHOW = {True: 100 / 60 + 167 / 60 + 5 + 100 / 60, False: 167 / 60 + 5}

HISTORY_RE = re.compile(r"^(?P<text>[^\[\];]*)\[(?P<days>[+-]?\d+)(?:;(?P<h>\d{1,2}):(?P<m>\d{2}))?\]$")
DURATION_RE = re.compile(r"^(?:(\d+)d)?(?:(\d+)h)?(?:(\d+)m)?(?:(\d+)s)?$")
WAIT_RE = re.compile(r"^(?P<dur>[0-9dhms]+)?\s*(?:until\s+(?P<until>\d+:\d+(?:-\d+:\d+)?|[^\s:]+))?\s*(?::\s*(?P<title>.*))?$")
UNTIL_RE = re.compile(r"^(?:[01]\d|2[0-3]):[0-5]\d$")
WAS_RE = re.compile(r"^was\s+(\d+(?:\s*,\s*\d+)*)$")
LABEL_RE = re.compile(r"^[A-Za-z_][A-Za-z0-9_]*$")
MEDIA_PATH_RE = re.compile(r"^[a-z]{6}\\[^\\]+\.[A-Za-z0-9]{3}$")


class ScriptError(Exception):
    def __init__(self, where, message):
        super().__init__(message)
        self.where = where
        self.message = message

    def __str__(self):
        return "%s: error: %s" % (self.where, self.message)


class Errors:
    """Collects every error of a run so that one pass reports them all."""

    def __init__(self):
        self.items = []

    def add(self, where, message):
        self.items.append(ScriptError(where, message))

    def report(self):
        def key(e):
            path, _, line = e.where.rpartition(":")
            return (path, int(line)) if line.isdigit() else (e.where, 0)
        for e in sorted(self.items, key=key):
            print(e, file=sys.stderr)
        return len(self.items)


def where(path, line):
    return "%s:%d" % (os.path.relpath(path, ROOT), line)


# ----------------------------------------------------------------------------------------------
# Script model


class State:
    def __init__(self, kind, path, line, origin):
        self.kind = kind            # dialogue, choice, wait, image, fullscreen
        self.path = path
        self.line = line
        self.origin = origin
        self.label = None
        self.pinned = None
        self.id = None
        self.thread = None
        self.phrases = []           # dialogue: [(text, line)]
        self.title = ""             # choice, wait
        self.answers = []           # choice: [(text, target label, line)]
        self.delay = 0              # wait, seconds
        self.until = ""             # wait: "HH:MM", the pause lasts until the next such local time
        self.until_end = ""         # wait: "HH:MM", the end of a span of the day that begins at `until`
        self.after = None           # wait: (label, line) of another thread's state the thread waits for
        self.after_id = None
        self.media = ""             # image, fullscreen: path as written into the story
        self.zoom = False
        self.slide = False
        self.note = ""              # picture description or spoken words, for the manifest
        self.jump = None            # (label, line) explicit successor
        self.next_in_file = None    # the state written after this one
        self.end_thread = False
        self.end_game = False
        self.was = []               # [(id of an earlier release, line)] this state replaces
        self.anchor = None          # what names the state across releases (see released_anchors)

    @property
    def where(self):
        return where(self.path, self.line)

    def name(self):
        return self.label or ("%s@%d" % (os.path.basename(self.path), self.line))


class Thread:
    def __init__(self, number, name, path):
        self.number = number
        self.name = name
        self.path = path
        self.states = []
        self.start = None           # [(label or number, line)]


class Character:
    def __init__(self, cid, name, photo, look, npc, line):
        self.id = cid
        self.name = name
        self.photo = photo
        self.look = look
        self.npc = npc
        self.line = line


# ----------------------------------------------------------------------------------------------
# Parsing


def read_lines(path):
    with open(path, encoding="utf-8-sig") as f:
        return f.read().split("\n")


def parse_duration(text):
    m = DURATION_RE.match(text)
    if not text or not m or not any(m.groups()):
        return None
    d, h, mi, s = (int(g) if g else 0 for g in m.groups())
    return ((d * 24 + h) * 60 + mi) * 60 + s


def split_note(text):
    """'payload ## note' -> (payload, note)."""
    if " ## " in text:
        payload, note = text.rsplit(" ## ", 1)
        return payload.strip(), note.strip()
    if text.endswith(" ##"):
        return text[:-3].strip(), ""
    return text.strip(), ""


def parse_characters(path, errors):
    chars = []
    player = "Игрок"
    release = 1
    for n, raw in enumerate(read_lines(path), 1):
        line = raw.strip()
        if not line or line.startswith("#"):
            continue
        if line.startswith("player:"):
            player = line[len("player:"):].strip()
            continue
        if line.startswith("release:"):
            value = line[len("release:"):].strip()
            if not value.isdigit() or int(value) < 1:
                errors.add(where(path, n), "the release is a whole number from 1 ('release: 3')")
            else:
                release = int(value)
            continue
        m = re.match(r"^(npc|participant)\s+(-?\d+)\s*\|(.*)$", line)
        if not m:
            errors.add(where(path, n), "expected 'npc ID | name | photo|nophoto | look' "
                                       "or 'participant ID | name | look'")
            continue
        kind, cid, rest = m.group(1), int(m.group(2)), [p.strip() for p in m.group(3).split("|")]
        if kind == "npc":
            if len(rest) != 3 or rest[1] not in ("photo", "nophoto") or not rest[0]:
                errors.add(where(path, n), "npc line needs: ID | name | photo or nophoto | look")
                continue
            has_photo = rest[1] == "photo"
            # The conversation opens no photo for the game's NoPhoto dialogs, and one for every other.
            if has_photo == (cid in NAMES["NoPhoto"]):
                errors.add(where(path, n), "the game opens %s photo for dialog %d (NoPhoto in src/core/StoryNames.h); "
                                           "mark it %s" % ("no" if has_photo else "a", cid,
                                                           "nophoto" if has_photo else "photo"))
            chars.append(Character(cid, rest[0], has_photo, rest[2], True, n))
        else:
            if len(rest) != 2 or not rest[0]:
                errors.add(where(path, n), "participant line needs: ID | name | look")
                continue
            chars.append(Character(cid, rest[0], True, rest[1], False, n))
    seen_ids, seen_names = {}, {}
    for c in chars:
        if c.id in seen_ids:
            errors.add(where(path, c.line), "character id %d already used on line %d" % (c.id, seen_ids[c.id]))
        seen_ids.setdefault(c.id, c.line)
        if c.name in seen_names:
            errors.add(where(path, c.line), "character name '%s' already used on line %d"
                       % (c.name, seen_names[c.name]))
        seen_names.setdefault(c.name, c.line)
    return player, chars, release


def parse_thread(thread, dialogs, errors):
    path = thread.path
    origin = None
    pending_label = None          # (label, pinned, line)
    pending_was = []              # [(old id, line)] for the next state
    current = None                # dialogue state still collecting lines
    last = None                   # last state created
    choice = None                 # choice state collecting answers

    def new_state(kind, n):
        nonlocal pending_label, last, current, choice
        if origin is None:
            errors.add(where(path, n), "no 'dialog:' line before the first state")
        st = State(kind, path, n, origin if origin is not None else 0)
        if pending_label:
            st.label, st.pinned, _ = pending_label
            pending_label = None
        st.was = list(pending_was)
        pending_was.clear()
        if last is not None:
            last.next_in_file = st
        thread.states.append(st)
        last = st
        current = st if kind == "dialogue" else None
        choice = st if kind == "choice" else None
        return st

    def previous(n, what):
        if last is None:
            errors.add(where(path, n), "'%s' has no state before it" % what)
            return None
        return last

    for n, raw in enumerate(read_lines(path), 1):
        line = raw.rstrip()
        stripped = line.strip()
        if not stripped:
            current = None
            continue
        if stripped.startswith("#"):
            continue

        # directives
        if stripped.startswith("start:"):
            if thread.start is not None:
                errors.add(where(path, n), "second 'start:' line")
            items = [s.strip() for s in stripped[len("start:"):].split(",") if s.strip()]
            if not items:
                errors.add(where(path, n), "'start:' names nothing (write 'start: 0' to run from the start)")
            thread.start = [(s, n) for s in items]
            current = choice = None
            continue
        if stripped.startswith("dialog:"):
            value = stripped[len("dialog:"):].strip()
            if re.fullmatch(r"-?\d+", value):
                value = int(value)
                if value not in dialogs:
                    errors.add(where(path, n), "dialog %d is not a character in characters.txt" % value)
            else:
                by_name = {c.name: c.id for c in dialogs.values()}
                if value not in by_name:
                    errors.add(where(path, n), "unknown dialog '%s'" % value)
                    value = 0
                else:
                    value = by_name[value]
            if value in dialogs and not dialogs[value].npc:
                errors.add(where(path, n), "'%s' is a group participant, not a dialog" % dialogs[value].name)
            origin = value
            current = choice = None
            continue
        if stripped.startswith(":"):
            m = re.fullmatch(r":\s*([^\s=]+)\s*(?:=\s*(\S+))?", stripped)
            if not m or not LABEL_RE.match(m.group(1)):
                errors.add(where(path, n), "bad label line (write ':name' or ':name = 123')")
                continue
            pinned = None
            if m.group(2) is not None:
                if not m.group(2).isdigit():
                    errors.add(where(path, n), "pinned state id must be a number")
                else:
                    pinned = int(m.group(2))
            if pending_label:
                errors.add(where(path, n), "label '%s' follows label '%s' without a state between"
                           % (m.group(1), pending_label[0]))
            pending_label = (m.group(1), pinned, n)
            current = choice = None
            continue
        if re.match(r"^was\s+\d", stripped):
            m = WAS_RE.match(stripped)
            if not m:
                errors.add(where(path, n), "bad 'was' line (write 'was 284' or 'was 284, 285')")
            elif current is not None:
                errors.add(where(path, n), "'was' is the first line of a state, right after its label")
            else:
                pending_was.extend((int(x), n) for x in re.split(r"\s*,\s*", m.group(1)))
            choice = None
            continue
        if stripped.startswith("->"):
            target = stripped[2:].strip()
            st = previous(n, "->")
            if not target:
                errors.add(where(path, n), "'->' without a target label")
            elif st is not None:
                if st.kind == "choice":
                    errors.add(where(path, n), "'->' after a choice: give each answer its own target")
                elif st.end_thread:
                    errors.add(where(path, n), "'->' after 'end'")
                elif st.jump:
                    errors.add(where(path, n), "second '->' for the same state")
                else:
                    st.jump = (target, n)
            current = choice = None
            continue
        if stripped in ("end", "end game"):
            st = previous(n, stripped)
            if st is not None:
                if st.kind != "dialogue":
                    errors.add(where(path, n), "'%s' must follow lines of text (a dialogue state)" % stripped)
                elif st.jump:
                    errors.add(where(path, n), "'%s' after '->'" % stripped)
                else:
                    st.end_thread = True
                    st.end_game = stripped == "end game"
            current = choice = None
            continue
        if stripped.startswith("?"):
            st = new_state("choice", n)
            st.title = stripped[1:].strip()
            continue
        if stripped.startswith("- ") or stripped == "-":
            if choice is None:
                errors.add(where(path, n), "answer outside a choice (start a choice with '? title')")
                continue
            body = stripped[1:].strip()
            if "->" not in body:
                errors.add(where(path, n), "answer without target (write '- text -> label')")
                continue
            text, target = (p.strip() for p in body.rsplit("->", 1))
            if not text:
                errors.add(where(path, n), "answer without text")
            if not target:
                errors.add(where(path, n), "answer without target (write '- text -> label')")
            choice.answers.append((text, target, n))
            continue
        word = stripped.split(None, 1)[0]
        rest = stripped[len(word):].strip()
        if word == "wait" and re.match(r"^for\s+\S+$", rest):
            st = new_state("wait", n)
            st.after = (rest.split()[1], n)
            continue
        if word == "wait":
            m = WAIT_RE.match(rest)
            if not m:
                errors.add(where(path, n), "bad pause '%s' (examples: 20s, 2h30m, until 08:00, 1h until 23:00: text)"
                           % rest)
                continue
            dur, until, title = m.group("dur"), m.group("until"), m.group("title") or ""
            secs = parse_duration(dur) if dur else (0 if until else None)
            if secs is None:
                errors.add(where(path, n), "bad duration '%s' (examples: 20s, 5m, 2h30m, 1d)" % (dur or ""))
                secs = 0
            until, _, until_end = (until or "").partition("-")
            for t in (until, until_end) if until_end else (until,):
                if t and not UNTIL_RE.match(t):
                    errors.add(where(path, n), "bad time of day '%s' (write HH:MM, 00:00 to 23:59, or a span HH:MM-HH:MM)" % t)
            st = new_state("wait", n)
            st.delay = secs
            st.until = until
            st.until_end = until_end
            st.title = title.strip()
            continue
        if word in ("image", "voice"):
            payload, note = split_note(rest)
            sender = ""
            m = re.match(r"^(\S+):\s*(.+)$", payload)
            if m and m.group(1) in PARTICIPANTS:
                sender, payload = m.group(1), m.group(2).strip()
            st = new_state("image", n)
            st.media = sender + payload
            st.sender = sender
            st.proper = payload
            st.voice = word == "voice"
            st.note = note
            continue
        if word == "fullscreen":
            payload, note = split_note(rest)
            parts = payload.split()
            st = new_state("fullscreen", n)
            st.media = parts[0] if parts else ""
            for flag in parts[1:]:
                if flag == "zoom":
                    st.zoom = True
                elif flag == "slide":
                    st.slide = True
                else:
                    errors.add(where(path, n), "unknown full-screen option '%s' (zoom or slide)" % flag)
            st.note = note
            continue

        # a line of text
        if choice is not None and current is None:
            # text directly after answers starts a new dialogue state
            pass
        text = stripped
        note = ""
        if " ## " in text and NEWS_TAIL in text:
            text, note = split_note(text)
        if current is None:
            new_state("dialogue", n)
        current.phrases.append((text, n))
        if note:
            current.notes = getattr(current, "notes", []) + [(text, note)]

    if pending_label:
        errors.add(where(path, pending_label[2]), "label '%s' is not followed by a state" % pending_label[0])
    for _, n in pending_was:
        errors.add(where(path, n), "'was' is not followed by a state")


def parse_achievements(path, errors):
    items = []
    updated = MIN_DATE
    for n, raw in enumerate(read_lines(path), 1):
        line = raw.strip()
        if not line or line.startswith("#"):
            continue
        if line.startswith("updated:"):
            updated = line[len("updated:"):].strip()
            continue
        parts = [p.strip() for p in line.split("|")]
        if len(parts) != 4 or not all(parts[:3]):
            errors.add(where(path, n), "expected 'state | title | description | previous state or -'")
            continue
        items.append((parts[0], parts[1], parts[2], parts[3], n))
    return updated, items


# ----------------------------------------------------------------------------------------------
# Validation and id assignment


def media_problem(st):
    """Why the media path of an image or full-screen state is unusable, or None."""
    if st.kind == "fullscreen":
        p = st.media
        if not p.startswith("fullscreens\\"):
            return "full-screen picture path must start with 'fullscreens\\'"
        if not re.fullmatch(r"fullscreens\\[^\\]+\.[A-Za-z0-9]{3}", p):
            return "full-screen picture path needs a file name with a three-letter extension"
        if st.slide:
            return "the 'slide' animation has no picture name in the game; use zoom or nothing"
        return None
    p = st.proper
    if not MEDIA_PATH_RE.match(p):
        return ("path '%s' must be a six-letter folder, a backslash, a name and a four-character "
                "extension (e.g. images\\street.png)" % p)
    if st.voice:
        if not (p.startswith("sounds\\") and p.endswith(".ogg")):
            return "a voice message path must start with 'sounds\\' and end with '.ogg'"
    else:
        if not p.startswith("images\\"):
            return "a picture path must start with 'images\\'"
    if st.origin == GROUP_DIALOG and not st.sender:
        return "in the group chat write the sender first: 'image DEVO: images\\x.png'"
    if st.origin != GROUP_DIALOG and st.sender:
        return "a sender name is only used in the group chat"
    return None


def check_news(text):
    fields = text.split("|")
    if len(fields) != 4:
        return "a news card has four fields separated by '|': text | address | picture | Читать далее..."
    if not fields[1].strip().startswith("http"):
        return "the second field of a news card must be an address starting with http"
    if not MEDIA_PATH_RE.match(fields[2]) or not fields[2].startswith("images\\"):
        return "the third field of a news card must be a picture path like images\\news1.png"
    if fields[1] != fields[1].strip() or fields[2] != fields[2].strip():
        return "no blanks around '|' before the address and the picture"
    return None


def build(errors, script_dir=SCRIPT_DIR, released=None, stable=True):
    """The story model of a script folder. `released` is the list of recorded releases; with `stable`
    a state keeps the id it had in the last of them."""
    SCRIPT_DIR = script_dir
    released = released or []
    characters_path = os.path.join(SCRIPT_DIR, "characters.txt")
    if not os.path.exists(characters_path):
        errors.add(os.path.relpath(characters_path, ROOT), "missing characters file")
        return None
    player, chars, release = parse_characters(characters_path, errors)
    dialogs = {c.id: c for c in chars}

    threads = []
    for fname in sorted(os.listdir(SCRIPT_DIR)):
        m = re.fullmatch(r"(\d\d)_([A-Za-z0-9_-]+)\.txt", fname)
        if not m:
            continue
        threads.append(Thread(int(m.group(1)), m.group(2), os.path.join(SCRIPT_DIR, fname)))
    if not threads:
        errors.add(os.path.relpath(SCRIPT_DIR, ROOT), "no thread files (NN_name.txt)")
        return None
    for i, th in enumerate(threads):
        if th.number != i:
            errors.add(where(th.path, 1), "thread files must be numbered 00, 01, 02, ... without gaps "
                                          "(expected %02d)" % i)
    for th in threads:
        parse_thread(th, dialogs, errors)
        if not th.states:
            errors.add(where(th.path, 1), "thread has no states")
        if th.start is None:
            errors.add(where(th.path, 1), "thread has no 'start:' line")

    # labels and pinned ids
    labels = {}
    pinned = {}
    all_states = []
    for th in threads:
        for st in th.states:
            st.thread = th.number
            all_states.append(st)
            if st.label:
                if st.label in labels:
                    errors.add(st.where, "label '%s' already defined at %s" % (st.label, labels[st.label].where))
                else:
                    labels[st.label] = st
            if st.pinned is not None:
                if st.pinned in pinned:
                    errors.add(st.where, "state id %d already pinned at %s" % (st.pinned, pinned[st.pinned].where))
                else:
                    pinned[st.pinned] = st
                st.id = st.pinned
    for rid in RESERVED_IDS:
        if rid not in pinned:
            errors.add(os.path.relpath(SCRIPT_DIR, ROOT), "state %d is required by the game but no label pins it "
                                                          "(write ':name = %d')" % (rid, rid))
    set_anchors(threads)
    # A state keeps the id its anchor had in the last release; a new state gets an id no release
    # has used, so an id a save names never comes to mean another state.
    kept = {}
    ever = set()
    if stable and released:
        kept = {anchor: (i, kind) for i, kind, anchor in released[-1]["states"]}
        ever = {i for r in released for i, _, _ in r["states"]}
    taken = set(pinned) | set(RESERVED_IDS)
    for th in threads:
        for st in th.states:
            if st.id is None and st.anchor in kept:
                i, kind = kept[st.anchor]
                if kind == KIND_LETTER[st.kind] and i not in taken:
                    st.id = i
                    taken.add(i)
    for th in threads:
        nxt = th.number * AUTO_ID_SPAN + AUTO_ID_BASE
        limit = th.number * AUTO_ID_SPAN + AUTO_ID_SPAN
        for st in th.states:
            if st.id is not None:
                continue
            while nxt in taken or nxt in ever:
                nxt += 1
            if nxt >= limit:
                errors.add(st.where, "thread %02d has more states than its id range holds" % th.number)
            st.id = nxt
            taken.add(nxt)
            nxt += 1
    ids = {st.id: st for st in all_states}

    # moves: 'was' lines name states of earlier releases
    claimed = {}
    for st in all_states:
        for old, line in st.was:
            w = where(st.path, line)
            if old in claimed:
                errors.add(w, "state %d is already replaced by the state at %s" % (old, claimed[old].where))
                continue
            claimed[old] = st
            if old == st.id:
                errors.add(w, "a state cannot replace itself (was %d)" % old)
            elif released and not any(old == i for r in released for i, _, _ in r["states"]):
                errors.add(w, "state %d is in no release listed in %s" % (old, os.path.basename(RELEASED)))
    if released and release < released[-1]["release"]:
        errors.add(os.path.relpath(characters_path, ROOT), "release %d is older than release %d in %s"
                   % (release, released[-1]["release"], os.path.basename(RELEASED)))

    def resolve(ref, w, thread=None, what="state"):
        if ref in labels:
            st = labels[ref]
        elif ref.isdigit() and int(ref) in ids:
            st = ids[int(ref)]
        else:
            errors.add(w, "unknown label '%s'" % ref)
            return None
        if thread is not None and st.thread != thread:
            errors.add(w, "%s '%s' belongs to thread %02d; a thread can only move within itself "
                          "(start the other thread instead)" % (what, ref, st.thread))
            return None
        return st

    # successors, answers, per-state checks
    for st in all_states:
        st.next_ids = []
        if st.kind == "choice":
            if not st.answers:
                errors.add(st.where, "choice without answers")
            texts = {}
            for text, target, line in st.answers:
                if text in texts:
                    errors.add(where(st.path, line), "answer '%s' repeats line %d; answers of one choice "
                                                     "must differ" % (text, texts[text]))
                texts.setdefault(text, line)
                t = resolve(target, where(st.path, line), st.thread, "answer target")
                st.next_ids.append(t.id if t else None)
            continue
        if st.end_thread:
            st.next_ids = [None]
            continue
        if st.after:
            t = resolve(st.after[0], where(st.path, st.after[1]))
            if t is not None and t.thread == st.thread:
                errors.add(where(st.path, st.after[1]), "'wait for' names a state of another thread; "
                                                        "within one thread the flow already comes in order")
            elif t is not None and t.kind == "wait" and t.after:
                errors.add(where(st.path, st.after[1]), "'wait for' cannot name another 'wait for'")
            elif t is not None:
                st.after_id = t.id
        if st.jump:
            t = resolve(st.jump[0], where(st.path, st.jump[1]), st.thread, "target")
            st.next_ids = [t.id if t else None]
        elif st.next_in_file is not None:
            st.next_ids = [st.next_in_file.id]
        else:
            errors.add(st.where, "state '%s' neither offers answers nor ends its thread and has no "
                                 "successor (add '-> label' or 'end')" % st.name())
            st.next_ids = [None]

    for st in all_states:
        if st.end_game and st.origin != 15:
            errors.add(st.where, "an ending ('end game') belongs in dialog 15")
        if st.kind == "fullscreen" and st.thread != 0:
            errors.add(st.where, "full-screen pictures belong to thread 00")
        if st.kind in ("image", "fullscreen"):
            p = media_problem(st)
            if p:
                errors.add(st.where, p)
        if st.kind == "wait" and st.title.startswith("@"):
            errors.add(st.where, "a wait title is the partner's line; the player's line cannot be one")
        texts = []
        if st.kind == "dialogue":
            texts = st.phrases
        elif st.kind in ("choice", "wait") and st.title:
            texts = [(st.title, st.line)]
        for text, line in texts:
            w = where(st.path, line)
            if text == OPENING_TAIL:
                errors.add(w, "'%s' is added by the game itself; do not write it" % OPENING_TAIL)
            body = text
            if st.id in HISTORY_STATES:
                m = HISTORY_RE.match(text)
                if not m:
                    errors.add(w, "every line of history state %d needs a date: 'text[-3]' or 'text[-3;21:40]' "
                                  "(and no '[', ']' or ';' in the text)" % st.id)
                else:
                    body = m.group("text")
                    if m.group("h") and (int(m.group("h")) > 23 or int(m.group("m")) > 59):
                        errors.add(w, "bad time of day in the date")
                    if body == OPENING_TAIL:
                        errors.add(w, "'%s' is added by the game itself; do not write it" % OPENING_TAIL)
                    if not body:
                        errors.add(w, "history line without text")
            elif HISTORY_RE.match(text) and st.kind == "dialogue":
                errors.add(w, "date annotations only work in the history states 45, 46 and 47")
            if body.endswith(NEWS_TAIL):
                p = check_news(body)
                if p:
                    errors.add(w, p)
            if st.origin == GROUP_DIALOG and not body.startswith("@") and st.kind != "wait":
                if not any(body.startswith(name + GROUP_SEPARATOR) and len(body) > len(name) + 3
                           for name in PARTICIPANTS):
                    errors.add(w, "a group chat line starts with 'DEVO — ' or 'VaruR0e — ' "
                                  "(or '@' for the player)")
            if st.origin == 2 and not body.startswith("@") and st.id not in HISTORY_STATES:
                pass
        if st.id in HISTORY_STATES and st.kind != "dialogue":
            errors.add(st.where, "history state %d must be lines of text" % st.id)

    # the answer that reaches the notification state
    if NOTIFICATION_STATE in ids:
        if not any(st.kind == "choice" and NOTIFICATION_STATE in st.next_ids for st in all_states):
            errors.add(ids[NOTIFICATION_STATE].where, "state 37 must be reached through an answer "
                                                      "(it turns notifications on)")

    # a pause waiting for a state that lies on a loop could pass before the state comes again
    for st in all_states:
        if st.after_id is None:
            continue
        th = threads[st.thread]
        if th.states and th.states[0] is st and (th.start or []) and th.start[0][0] != "0":
            errors.add(where(st.path, st.after[1]), "a thread with a 'start:' line cannot begin with 'wait for'; "
                                                    "put a state before it")
        owner = threads[ids[st.after_id].thread]
        if owner.states[0].id == st.after_id and (owner.start or []) and owner.start[0][0] != "0":
            errors.add(where(st.path, st.after[1]), "'wait for' cannot name the first state of a thread with a "
                                                    "'start:' line; name a later one")
        if st.after_id in reachable(ids, ids[st.after_id].next_ids):
            errors.add(where(st.path, st.after[1]), "'wait for' names a state its thread can come back to; "
                                                    "name one its thread passes once")

    # start conditions
    for th in threads:
        th.start_ids = []
        for ref, line in th.start or []:
            if ref == "0":
                th.start_ids.append(0)
                continue
            t = resolve(ref, where(th.path, line))
            if t is not None:
                if t.thread == th.number:
                    errors.add(where(th.path, line), "a thread cannot be started by its own state")
                th.start_ids.append(t.id)
        if th.start_ids and 0 in th.start_ids[1:]:
            errors.add(where(th.path, 1), "'0' must come first in 'start:'")

    # reachability inside each thread (only on an otherwise sound graph: a broken link
    # would make everything behind it look unreachable)
    for th in ([] if errors.items else threads):
        if not th.states:
            continue
        seen = reachable(ids, [th.states[0].id])
        for st in th.states:
            if st.id not in seen:
                errors.add(st.where, "state '%s' cannot be reached from the start of its thread" % st.name())

    # achievements
    ach_path = os.path.join(SCRIPT_DIR, "achievements.txt")
    achievements = []
    updated = MIN_DATE
    if os.path.exists(ach_path):
        updated, items = parse_achievements(ach_path, errors)
        keys = set()
        for key, title, desc, prev, line in items:
            w = where(ach_path, line)
            k = resolve(key, w)
            p = None if prev in ("-", "") else resolve(prev, w)
            if k is None:
                continue
            if k.id in keys:
                errors.add(w, "a second achievement for state %d" % k.id)
            keys.add(k.id)
            achievements.append((k.id, title, desc, p.id if p else -1))
    achievements.sort()

    model = {"player": player, "characters": chars, "dialogs": dialogs, "threads": threads,
             "ids": ids, "labels": labels, "achievements": achievements, "updated": updated,
             "release": release}
    model["fingerprint"] = fingerprint(model)
    model["releases"] = releases_with(model, released)
    for st, line, old, rel, j in misplaced_moves(model):
        errors.add(where(st.path, line), "'was %d': a save of release %d at %d goes to %d instead "
                   "(the move is recorded for another release)" % (old, rel, old, j))
    return model


# ----------------------------------------------------------------------------------------------
# Releases: which states a released story had, and where the states of earlier releases went


KIND_LETTER = {"dialogue": "D", "choice": "C", "wait": "W", "image": "I", "fullscreen": "F"}
RELEASED_HEADER = """\
# Every released story: its states per thread (id=kind:anchor), its fingerprint and the moves it made
# (an id of an earlier release > the id that replaces it). Saved games stand at these ids, so a later
# story must keep them or say where they went ('was N' in the script). compile.py appends a release
# when the number in characters.txt goes up; do not edit the released lines.
"""


def set_anchors(threads):
    """What names a state from release to release: its label, or the label written last before it
    and how many states after that label it comes ('lisa_hello+2'; '#3+1' before any label)."""
    for th in threads:
        last, k = "#%d" % th.number, 0
        for st in th.states:
            if st.label:
                last, k = st.label, 0
                st.anchor = st.label
            else:
                k += 1
                st.anchor = "%s+%d" % (last, k)


def fingerprint(model):
    """A short digest of the state graph: threads, start states, ids, kinds, successors, endings."""
    import hashlib
    lines = []
    for th in model["threads"]:
        lines.append("thread %d start %s" % (th.number, ",".join(map(str, th.start_ids))))
        for st in sorted(th.states, key=lambda x: x.id):
            lines.append("%d %s %s %d%d" % (st.id, KIND_LETTER[st.kind], ",".join("-" if n is None else str(n) for n in st.next_ids),
                                            st.end_thread, st.end_game))
    return hashlib.sha256("\n".join(lines).encode("utf-8")).hexdigest()[:16]


def describe_release(model):
    return {"release": model["release"], "fingerprint": model["fingerprint"],
            "states": [(st.id, KIND_LETTER[st.kind], st.anchor) for th in model["threads"] for st in th.states],
            "threads": collections.OrderedDict((th.number, [st.id for st in th.states]) for th in model["threads"]),
            "moves": {}}


def script_moves(model, earlier):
    """The moves the script's 'was' lines make in this release. A line kept from an earlier release
    repeats a move that release recorded and is left out, unless the release before this one had
    another state at that id which this story lacks: an id moved by one release may be given to
    another state by the next, and a save standing there needs the move as much as the older one."""
    recorded = {}
    for r in earlier:
        recorded.update(r["moves"])
    before = {i: anchor for i, _, anchor in earlier[-1]["states"]} if earlier else {}
    now = model["ids"]

    def gone(i):
        return i in before and (i not in now or now[i].anchor != before[i])
    return {old: st.id for st in now.values() for old, _ in st.was if recorded.get(old) != st.id or gone(old)}


def releases_with(model, released):
    """The recorded releases with the story's own: a new entry when its release number is above the
    last recorded one, and the script's moves for this release."""
    if released and model["release"] == released[-1]["release"]:
        out = [dict(r) for r in released]
        out[-1]["moves"] = {**out[-1]["moves"], **script_moves(model, released[:-1])}
        return out
    entry = describe_release(model)
    if released:
        # a state whose anchor names another id now moved there, unless the script says otherwise
        now = {st.anchor: st for st in model["ids"].values()}
        for old, kind, anchor in released[-1]["states"]:
            st = now.get(anchor)
            if st is not None and st.id != old and KIND_LETTER[st.kind] == kind:
                entry["moves"][old] = st.id
    entry["moves"].update(script_moves(model, released))
    entry["new"] = True
    return released + [entry]


def misplaced_moves(model):
    """'was N' lines that a save of the last release with a state N would not follow: (state, line,
    N, that release, where its save goes). A kept line whose id the story still has unchanged names an older
    state and is not checked."""
    releases = model["releases"]
    out = []
    for st in model["ids"].values():
        for old, line in st.was:
            at = max((k for k, r in enumerate(releases[:-1]) if any(i == old for i, _, _ in r["states"])),
                     default=None)
            if at is None:
                continue
            anchor = next(a for i, _, a in releases[at]["states"] if i == old)
            if old in model["ids"] and model["ids"][old].anchor == anchor:
                continue
            j = old
            for later in releases[at + 1:]:
                j = later["moves"].get(j, j)
            if j != st.id:
                out.append((st, line, old, releases[at]["release"], j))
    return out


def read_released(path, errors):
    releases = []
    if not os.path.exists(path):
        return releases
    for n, raw in enumerate(read_lines(path), 1):
        line = raw.strip()
        if not line or line.startswith("#"):
            continue
        w = where(path, n)
        m = re.fullmatch(r"release (\d+) fingerprint ([0-9a-f]+)", line)
        if m:
            releases.append({"release": int(m.group(1)), "fingerprint": m.group(2), "states": [],
                             "threads": collections.OrderedDict(), "moves": {}})
            continue
        if not releases:
            errors.add(w, "expected 'release N fingerprint F' first")
            continue
        r = releases[-1]
        m = re.fullmatch(r"thread (\d+):(.*)", line)
        if m:
            ids = r["threads"].setdefault(int(m.group(1)), [])
            for token in m.group(2).split():
                t = re.fullmatch(r"(\d+)=([CDWIF]):(\S+)", token)
                if not t:
                    errors.add(w, "bad state '%s' (expected id=kind:anchor)" % token)
                    continue
                ids.append(int(t.group(1)))
                r["states"].append((int(t.group(1)), t.group(2), t.group(3)))
            continue
        m = re.fullmatch(r"moves:(.*)", line)
        if m:
            for token in m.group(1).split():
                t = re.fullmatch(r"(\d+)>(\d+)", token)
                if not t:
                    errors.add(w, "bad move '%s' (expected old>new)" % token)
                    continue
                r["moves"][int(t.group(1))] = int(t.group(2))
            continue
        errors.add(w, "expected 'thread N: ...' or 'moves: ...'")
    for a, b in zip(releases, releases[1:]):
        if b["release"] <= a["release"]:
            errors.add(os.path.relpath(path, ROOT), "releases must go up (%d after %d)" % (b["release"], a["release"]))
    return releases


def format_released(releases):
    out = [RELEASED_HEADER]
    for r in releases:
        out.append("release %d fingerprint %s\n" % (r["release"], r["fingerprint"]))
        kinds = {i: (k, a) for i, k, a in r["states"]}
        for th, ids in r["threads"].items():
            out.append("thread %d:%s\n" % (th, "".join(" %d=%s:%s" % (i, kinds[i][0], kinds[i][1]) for i in ids)))
        out.append("moves:%s\n" % "".join(" %d>%d" % kv for kv in sorted(r["moves"].items())))
    return "".join(out)


def uncovered(model):
    """(release, thread, id) of every state of an earlier release that the story lacks and no move
    covers, and {id of an earlier release: where a save there goes} for the moved ones."""
    ids = model["ids"]
    missing, moved = [], {}
    releases = model["releases"]
    for at, r in enumerate(releases[:-1]):
        for th, th_ids in r["threads"].items():
            for i in th_ids:
                j = i
                for later in releases[at + 1:]:
                    j = later["moves"].get(j, j)
                if j not in ids:
                    missing.append((r["release"], th, i))
                elif j != i:
                    moved[i] = j
    return missing, moved


# ----------------------------------------------------------------------------------------------
# Output


def reachable(ids, first):
    """The ids reachable from the ids `first` (themselves included) along successors."""
    seen, todo = set(), list(first)
    while todo:
        i = todo.pop()
        if i is None or i in seen or i not in ids:
            continue
        seen.add(i)
        todo.extend(ids[i].next_ids)
    return seen


def state_json(st):
    kind_name = {"dialogue": "stateDialogue", "choice": "stateChoice", "wait": "stateWait",
                 "image": "stateImage", "fullscreen": "stateFullScreen"}[st.kind]
    o = collections.OrderedDict()
    o["$type"] = "core.%s, %s" % (kind_name, MODULE)
    o["origin"] = st.origin
    o["MID"] = st.id
    o["MDescription"] = st.label or ""
    o["MNextStates"] = list(st.next_ids)
    o["MEndThread"] = st.end_thread
    o["MEndGame"] = st.end_game
    if st.kind == "choice":
        o["MChoosedChoice"] = 0
        o["MChoices"] = [{"MID": i, "MText": a[0]} for i, a in enumerate(st.answers)]
        o["MTitle"] = st.title
    elif st.kind == "dialogue":
        o["MPhrases"] = [{"MPhraseOrigin": 0, "MPhrase": p[0]} for p in st.phrases]
        o["MCurrentPhrase"] = 0
    elif st.kind == "fullscreen":
        o["MPath"] = st.media
        o["MAnimationZoom"] = st.zoom
        o["MAnimationSlide"] = st.slide
    elif st.kind == "image":
        o["MPath"] = st.media
    elif st.kind == "wait":
        o["MDelay"] = st.delay
        o["MTitle"] = st.title
        if st.until:
            o["MUntil"] = st.until
        if st.until_end:
            o["MUntilEnd"] = st.until_end
        if st.after_id is not None:
            o["MAfter"] = st.after_id
    return o


def thread_json(th):
    o = collections.OrderedDict()
    o["MLock"] = False
    o["MID"] = th.number
    o["MCurrentState"] = th.states[0].id
    o["EnteredWords"] = {}
    o["EnteredChoices"] = {}
    o["MIDToIState"] = collections.OrderedDict(
        (str(st.id), state_json(st)) for st in sorted(th.states, key=lambda s: s.id))
    o["MTimeLastMessage"] = MIN_DATE
    o["StartState"] = th.start_ids
    return o


def gc_json(model):
    o = collections.OrderedDict()
    o["sl"] = {"records": [collections.OrderedDict([
        ("LockMessage", lm), ("UnlockMessage", um), ("LockedStates", list(ls)),
        ("UnlockedStates", list(us)), ("IsLock", True), ("RepeatMessage", rm)])
        for ls, us, lm, um, rm in LOCK_RECORDS]}
    o["Lang"] = LANG
    o["PlayerName"] = model["player"]
    o["Threads"] = []
    o["ActiveThreads"] = [th.number for th in model["threads"] if th.start_ids[:1] == [0]]
    o["NPCs"] = [collections.OrderedDict([("mName", c.name), ("mId", c.id)])
                 for c in model["characters"] if c.npc]
    # Older games skip these: the story's release, its graph's fingerprint, and every release's
    # moves from earlier ids to its own, which loading an older save applies in order.
    o["Release"] = model["release"]
    o["Fingerprint"] = model["fingerprint"]
    o["Moves"] = collections.OrderedDict(
        (str(r["release"]), collections.OrderedDict((str(k), v) for k, v in sorted(r["moves"].items())))
        for r in model["releases"] if r["moves"])
    return o


def achievements_json(model):
    o = collections.OrderedDict()
    o["lastUpdate"] = model["updated"]
    o["newAchievements"] = False
    o["achievements"] = collections.OrderedDict(
        (str(k), collections.OrderedDict([("title", t), ("description", d), ("IDPrevious", p)]))
        for k, t, d, p in model["achievements"])
    o["FirstDataLoad"] = False
    return o


def media_json(model, errors):
    chars = [collections.OrderedDict([("id", c.id), ("name", c.name), ("hasPhoto", c.photo), ("look", c.look)])
             for c in model["characters"]]
    pictures = collections.OrderedDict()
    voices = collections.OrderedDict()
    dialogs = model["dialogs"]

    def add_picture(path, kind, note, w, story_path=None):
        if path in pictures:
            if not pictures[path]["describe"] and note:
                pictures[path]["describe"] = note
            return
        if not note:
            errors.add(w, "picture '%s' needs a description for the media manifest ('## ...')" % path)
        item = collections.OrderedDict([("path", path), ("kind", kind), ("describe", note)])
        if story_path:
            item["storyPath"] = story_path
        pictures[path] = item

    for th in model["threads"]:
        for st in th.states:
            if st.kind == "fullscreen":
                add_picture(st.media, "fullscreen", st.note, st.where)
            elif st.kind == "image":
                speaker = st.sender or (dialogs[st.origin].name if st.origin in dialogs else "")
                if st.voice:
                    if not st.note:
                        errors.add(st.where, "voice message needs its spoken words ('## ...')")
                    if st.proper in voices:
                        continue
                    item = collections.OrderedDict([("path", st.proper), ("speaker", speaker), ("text", st.note)])
                    if st.sender:
                        item["storyPath"] = st.media
                    voices[st.proper] = item
                else:
                    add_picture(st.proper, "group" if st.sender else "chat", st.note, st.where,
                                st.media if st.sender else None)
            elif st.kind == "dialogue":
                notes = dict(getattr(st, "notes", []))
                for text, line in st.phrases:
                    body = text
                    m = HISTORY_RE.match(text)
                    if m and st.id in HISTORY_STATES:
                        body = m.group("text")
                    if body.endswith(NEWS_TAIL) and len(body.split("|")) == 4:
                        add_picture(body.split("|")[2], "news", notes.get(text, ""), where(st.path, line))
    return collections.OrderedDict([("characters", chars), ("pictures", list(pictures.values())),
                                    ("voices", list(voices.values()))])


def dump(obj, bom=True):
    text = json.dumps(obj, ensure_ascii=False, indent=2) + "\n"
    return ("\ufeff" if bom else "") + text


def read_exact(path):
    """The file's text as written, or None when there is no file."""
    if not os.path.exists(path):
        return None
    with open(path, encoding="utf-8", newline="") as f:
        return f.read()


def write(path, text):
    os.makedirs(os.path.dirname(path), exist_ok=True)
    if read_exact(path) != text:
        with open(path, "w", encoding="utf-8", newline="\n") as f:
            f.write(text)
        return True
    return False


# ----------------------------------------------------------------------------------------------
# Statistics: a simulated playthrough on the game's own timing rules


def typing(text, rate=TYPING_RATE):
    return len(text) / rate


def state_lines(st):
    if st.kind == "dialogue":
        return [p[0] for p in st.phrases]
    if st.kind in ("choice", "wait"):
        return [st.title]
    return []


def state_summed_delay(st):
    if st.id in HISTORY_STATES:
        return 0.0
    s = sum(typing(t) for t in state_lines(st))
    if st.kind == "image":
        s += 2.0
    return s


def next_local(earliest, until):
    """The first local time of day `until` ("HH:MM") no earlier than `earliest` (seconds since the epoch)."""
    hour, minute = (int(x) for x in until.split(":"))
    day = time.localtime(earliest)
    for d in range(3):
        candidate = time.mktime((day.tm_year, day.tm_mon, day.tm_mday + d, hour, minute, 0, 0, 0, -1))
        if candidate >= earliest:
            return candidate
    return earliest


def within(moment, start, end):
    """Whether the local time of `moment` lies in the span of the day from `start` to `end` ("HH:MM"),
    which may cross midnight."""
    t = time.localtime(moment)
    now = t.tm_hour * 60 + t.tm_min
    a, b = ((int(x) for x in s.split(":")) for s in (start, end))
    lo, hi = (h * 60 + m for h, m in (a, b))
    return lo <= now < hi if lo <= hi else now >= lo or now < hi


def state_wait(st, at=None):
    """The waiting time of a state reached with the time base `at` (seconds since the epoch)."""
    if st.kind == "wait":
        if st.until and at is not None:
            if st.until_end and within(at + st.delay, st.until, st.until_end):
                return st.delay
            return math.ceil(next_local(at + st.delay, st.until) - at)
        return st.delay
    if st.kind == "fullscreen":
        return 5
    return 0


def reach_sets(model):
    """For every state, the set of state ids reachable from it inside its thread."""
    ids = model["ids"]
    memo = {}
    for i in ids:
        seen, todo = set(), [i]
        while todo:
            j = todo.pop()
            if j in seen or j is None:
                continue
            seen.add(j)
            todo.extend(ids[j].next_ids)
        memo[i] = seen
    return memo


def simulate(model, goal=None, hasty=False, max_steps=20000, start=None):
    """Plays the story with an instant player who explores: at a choice it takes an answer that is
    not refused and leads somewhere new; with `goal` it only takes answers from which that state
    stays reachable. A `hasty` player first tries every answer of a choice in the written order,
    refused or not. Returns a dictionary of figures."""
    ids = model["ids"]
    threads = model["threads"]
    reach = reach_sets(model)
    locked = {i: True for i in range(len(LOCK_RECORDS))}
    visited = set()
    cur = {th.number: th.states[0].id for th in threads}
    lock = {th.number: th.start_ids[:1] != [0] for th in threads}
    base = {th.number: 0.0 for th in threads}
    events = []          # heap of (publish, seq, thread, kind, payload)
    seq = [0]
    busy = {th.number: 0.0 for th in threads}
    told = {th.number: 0.0 for th in threads}   # the latest publishing time of each thread's states
    again = [False]
    figures = {"reading": 0.0, "active": 0.0, "states": 0, "end": None, "end_state": None, "refusals": 0,
               "stuck": False}

    def push(t, th, kind, payload):
        seq[0] += 1
        heapq.heappush(events, (t, seq[0], th, kind, payload))

    def is_refused(target):
        for i in range(len(LOCK_RECORDS) - 1, -1, -1):
            if target in LOCK_RECORDS[i][0] and locked[i]:
                return True
        return False

    def refusal_text(target):
        for ls, us, lm, um, rm in LOCK_RECORDS:
            if target in ls or target in us:
                return lm
        return ""

    def navigate(now):
        again[0] = True
        while again[0]:
            again[0] = False
            navigate_once(now)

    def navigate_once(now):
        for th in threads:
            n = th.number
            steps = 0
            while not lock[n]:
                steps += 1
                if steps > 5000:
                    figures["stuck"] = True
                    return
                st = ids[cur[n]]
                if st.after_id is not None:
                    if st.after_id not in visited:
                        lock[n] = True
                        break
                    base[n] = max(base[n], told[ids[st.after_id].thread])
                for i, (ls, us, lm, um, rm) in enumerate(LOCK_RECORDS):
                    if st.id in us:
                        text = rm if not locked[i] else um
                        locked[i] = False
                        push(now, n, "msg", text)
                for other in threads:
                    if st.id in other.start_ids and other.number != n:
                        lock[other.number] = False
                        base[other.number] = now
                visited.add(st.id)
                wait = state_wait(st, base[n])
                publish = base[n] + max(wait, 1)
                push(publish, n, "state", st.id)
                told[n] = max(told[n], publish)
                for other in threads:
                    if lock[other.number] and ids[cur[other.number]].after_id == st.id:
                        lock[other.number] = False
                        again[0] = True
                base[n] += 1 + wait + state_summed_delay(st)
                if st.kind == "choice":
                    lock[n] = True
                    break
                if st.end_thread:
                    lock[n] = True
                    break
                cur[n] = st.next_ids[0]

    def distance_to_new(start):
        seen = {start}
        frontier = [start]
        depth = 0
        while frontier:
            nxt = []
            for i in frontier:
                if i not in visited:
                    return depth
                for j in ids[i].next_ids:
                    if j is not None and j not in seen and not is_refused(j):
                        seen.add(j)
                        nxt.append(j)
            frontier = nxt
            depth += 1
        return None

    tried = collections.defaultdict(set)

    def choose(st):
        options = list(zip(st.answers, st.next_ids))
        if goal is not None:
            good = [o for o in options if goal in reach[o[1]]]
            options = good or options
        if hasty:
            untried = [o for o in options if o[1] not in tried[st.id] and o[1] not in visited]
            if untried:
                tried[st.id].add(untried[0][1])
                return untried[0]
        fresh = [o for o in options if o[1] not in visited and not is_refused(o[1])]
        if fresh:
            return fresh[0]
        # the answer from which a state not seen yet is nearest, not passing refused answers
        best = None
        for o in options:
            if is_refused(o[1]):
                continue
            d = distance_to_new(o[1])
            if d is not None and (best is None or d < best[0]):
                best = (d, o)
        if best:
            return best[1]
        allowed = [o for o in options if not is_refused(o[1])]
        return (allowed or options)[0]

    t0 = time.time() if start is None else start
    for n in base:
        base[n] = t0
    navigate(t0)
    steps = 0
    while events and steps < max_steps:
        steps += 1
        t, _, n, kind, payload = heapq.heappop(events)
        start = max(t, busy[n])
        if kind == "msg":
            figures["reading"] += typing(payload, LOCK_RATE)
            figures["active"] += typing(payload, LOCK_RATE) + 1
            busy[n] = start + typing(payload, LOCK_RATE) + 1
            continue
        st = ids[payload]
        figures["states"] += 1
        if st.id in HISTORY_STATES:
            continue
        if st.kind == "fullscreen":
            took = FULLSCREEN_SHOW[st.zoom]
        elif st.kind == "image":
            took = 2.0
        else:
            lines = [x for x in state_lines(st) if x]
            figures["reading"] += sum(typing(x) for x in lines)
            # the player's own lines appear at once in a one-to-one dialog
            took = sum(typing(x) for x in lines if st.origin == GROUP_DIALOG or not x.startswith("@"))
            took += len(lines)
        figures["active"] += took
        busy[n] = start + took
        if st.end_game:
            figures["end"] = busy[n] - t0
            figures["end_state"] = st.id
            break
        if st.kind == "choice":
            now = busy[n]
            (text, _target, _line), target = choose(st)
            if is_refused(target):
                figures["refusals"] += 1
                push(now, n, "msg", refusal_text(target))
            else:
                cur[n] = target
            lock[n] = False
            base[n] = now
            navigate(now)
    if steps >= max_steps:
        figures["stuck"] = True
    return figures


def hms(seconds):
    seconds = int(round(seconds))
    h, rest = divmod(seconds, 3600)
    m, s = divmod(rest, 60)
    return "%dh %02dm %02ds" % (h, m, s)


def print_stats(model):
    hasty = simulate(model, hasty=True)
    threads = model["threads"]
    total_chars = 0
    total_states = 0
    print("Threads:")
    for th in threads:
        chars = sum(len(t) for st in th.states for t in state_lines(st))
        chars += sum(len(a[0]) for st in th.states for a in st.answers)
        total_chars += chars
        total_states += len(th.states)
        kinds = collections.Counter(st.kind for st in th.states)
        start = "from the start" if th.start_ids[:1] == [0] else "started by " + ", ".join(map(str, th.start_ids))
        print("  %02d %-10s %3d states (%s), %6d characters, %s" % (
            th.number, th.name, len(th.states),
            ", ".join("%d %s" % (v, k) for k, v in sorted(kinds.items())), chars, start))
    print("Total: %d states, %d characters of text; reading all of it takes %s at %g characters/s"
          % (total_states, total_chars, hms(total_chars / TYPING_RATE), TYPING_RATE))
    endings = [st for th in threads for st in th.states if st.end_game]
    print("Endings: %s" % ", ".join("%d (%s)" % (st.id, st.label or "") for st in endings))
    print("Achievements: %d" % len(model["achievements"]))
    print("A hasty player who tries the answers in the written order has %d answers refused, and %s"
          % (hasty["refusals"], "reaches ending %d" % hasty["end_state"] if hasty["end"] else "reaches no ending"))
    today = time.localtime()
    starts = [(hour, time.mktime((today.tm_year, today.tm_mon, today.tm_mday, hour, 0, 0, 0, 0, -1)))
              for hour in STATS_START_HOURS]
    for st in endings:
        f = simulate(model, goal=st.id, start=starts[0][1])
        if f["end"] is None:
            print("  playthrough to ending %d: not reached%s" % (st.id, " (stuck)" if f["stuck"] else ""))
            continue
        print("  playthrough to ending %d (%s): %d states reached, %d answers refused"
              % (st.id, st.label, f["states"], f["refusals"]))
        print("      reading time (sum of typing delays): %s; with the pauses between messages: %s"
              % (hms(f["reading"]), hms(f["active"])))
        spans = []
        for hour, t in starts:
            g = simulate(model, goal=st.id, start=t)
            spans.append("%s from %02d:00" % (hms(g["end"]) if g["end"] is not None else "not reached", hour))
        print("      wall-clock span from the first message to the ending: %s" % ", ".join(spans))


def main(argv):
    check_only = "--check" in argv
    verify = "--verify" in argv
    stats = "--stats" in argv
    unknown = [a for a in argv if a not in ("--check", "--verify", "--stats")]
    if unknown:
        print("usage: compile.py [--check | --verify] [--stats]", file=sys.stderr)
        return 2
    errors = Errors()
    released = read_released(RELEASED, errors)
    model = None if errors.items else build(errors, released=released)
    if model is None or errors.items:
        n = errors.report()
        print("%d error(s); nothing written" % n, file=sys.stderr)
        return 1
    outputs = [(GC_OUT, dump(gc_json(model))), (ACH_OUT, dump(achievements_json(model)))]
    story_files = set()
    for th in model["threads"]:
        path = os.path.join(STORY_OUT, "%02d_%s.json" % (th.number, th.name))
        story_files.add(os.path.basename(path))
        outputs.append((path, dump(thread_json(th))))
    media = media_json(model, errors)
    if errors.items:
        n = errors.report()
        print("%d error(s); nothing written" % n, file=sys.stderr)
        return 1
    outputs.append((MEDIA_OUT, dump(media, bom=False)))
    if model["releases"][-1].get("new"):
        outputs.append((RELEASED, format_released(model["releases"])))
    elif model["fingerprint"] != model["releases"][-1]["fingerprint"]:
        print("warning: the story differs from release %d as released; raise 'release:' in characters.txt "
              "before it ships, so that saves of release %d are carried over" % (model["release"], model["release"]),
              file=sys.stderr)
    missing, _ = uncovered(model)
    for release, th, i in missing:
        print("warning: state %d of release %d (thread %d) is gone and no 'was %d' says where its saves go"
              % (i, release, th, i), file=sys.stderr)
    if verify:
        stale = [p for p, text in outputs if read_exact(p) != text]
        if os.path.isdir(STORY_OUT):
            stale += [os.path.join(STORY_OUT, f) for f in sorted(os.listdir(STORY_OUT))
                      if re.fullmatch(r"\d\d_.*\.json", f) and f not in story_files]
        for p in stale:
            print("%s: error: not what the script compiles to; run tools/story/compile.py"
                  % os.path.relpath(p, ROOT), file=sys.stderr)
        return 1 if stale else 0
    if not check_only:
        changed = [p for p, text in outputs if write(p, text)]
        if os.path.isdir(STORY_OUT):
            for fname in sorted(os.listdir(STORY_OUT)):
                if re.fullmatch(r"\d\d_.*\.json", fname) and fname not in story_files:
                    os.remove(os.path.join(STORY_OUT, fname))
                    changed.append(os.path.join(STORY_OUT, fname) + " (removed)")
        for p in changed:
            print("wrote %s" % os.path.relpath(p, ROOT))
        if not changed:
            print("story files are up to date")
    if stats:
        print_stats(model)
    return 0


if __name__ == "__main__":
    sys.exit(main(sys.argv[1:]))
