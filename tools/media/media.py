"""Builds every picture and sound of the game into assets/.

Reads the story's media list (tools/story/media.json by default) and writes:
  assets/icons/*.png                  interface icons for the three colour modes
  assets/app_icon_small.png, app_icon_large.png   notification icons
  assets/sounds/message.wav           the arrival chime
  assets/photos/<name>Circle.png      round avatar of every character
  assets/photos/<name>.png            photo of every character that has one
  assets/<folder>/<name>.png          story pictures listed in the manifest
  assets/sounds/<name>.ogg            voice messages listed in the manifest

Run through tools/media/generate.  The output depends only on the manifest
and these scripts.
"""

import argparse
import concurrent.futures as cf
import json
import os
import re
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.dont_write_bytecode = True
sys.path.insert(0, HERE)
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "story"))

import audio  # noqa: E402
import cast  # noqa: E402
import icons  # noqa: E402
import pictures  # noqa: E402
import scenes_story  # noqa: E402
import storynames  # noqa: E402
from svg import render  # noqa: E402

ROOT = os.path.dirname(os.path.dirname(HERE))
ASSETS = os.path.join(ROOT, "assets")
MANIFEST = os.path.join(ROOT, "tools", "story", "media.json")

# the participants of the group chat always need an avatar and a photo (src/core/StoryNames.h)
GROUP_PARTICIPANTS = storynames.load()["Participants"]
MEDIA_EXT = (".png", ".jpg", ".ogg", ".wav", ".mp3")
OWNED_DIRS = ("icons", "photos", "images", "fullscreens", "sounds")
PICTURE_LIMIT = 300 * 1024


def resource_file(path, ext, assets=None):
    """Map a resource path of the story to the file that holds it.

    "images\\street.png" -> assets/images/street.png; a group chat path may
    carry the sender before the folder ("DEVOimages\\x.png"), which is not
    part of the resource; a trailing ", image" or ", fullscreen" is dropped.
    The file always gets `ext` (pictures are PNG, voices Ogg Vorbis)."""
    p = path.strip().split(",")[0].strip()
    if p.startswith("$image$"):
        p = p[len("$image$"):]
    parts = [x for x in re.split(r"[\\/]+", p) if x]
    if not parts:
        raise ValueError("empty resource path: %r" % path)
    folders, name = parts[:-1], parts[-1]
    if folders:
        for who in GROUP_PARTICIPANTS:
            if folders[0].startswith(who) and len(folders[0]) > len(who):
                folders[0] = folders[0][len(who):]
    stem, e = os.path.splitext(name)
    if e.lower() not in MEDIA_EXT:
        stem = name
    return os.path.join(assets or ASSETS, *(folders + [stem + ext]))


def load_manifest(path):
    with open(path, encoding="utf-8-sig") as f:
        m = json.load(f)
    m.setdefault("characters", [])
    m.setdefault("pictures", [])
    m.setdefault("voices", [])
    return m


def jobs_for(manifest, only):
    """(output file, function) pairs for everything to build."""
    jobs = []
    want = lambda part: not only or part in only  # noqa: E731

    if want("icons"):
        jobs.append((None, lambda: icons.build(ASSETS)))
    if want("sounds"):
        out = os.path.join(ASSETS, "sounds", "message.wav")
        jobs.append((out, lambda out=out: audio.message_chime(out)))
    if want("cast"):
        chars = list(manifest["characters"])
        names = {c["name"] for c in chars}
        for who in GROUP_PARTICIPANTS:
            if who not in names:
                chars.append({"name": who, "hasPhoto": True})
        for c in chars:
            name = c["name"]
            out = os.path.join(ASSETS, "photos", name + "Circle.png")
            jobs.append((out, lambda out=out, name=name: render(cast.avatar_svg(name), out)))
            if c.get("hasPhoto"):
                svg_doc = cast.photo_svg(name)
                if svg_doc:
                    out = os.path.join(ASSETS, "photos", name + ".png")
                    jobs.append((out, lambda out=out, s=svg_doc: render(s, out, quantize=True)))
    if want("pictures"):
        for p in manifest["pictures"]:
            out = resource_file(p["path"], ".png")
            stem = os.path.splitext(os.path.basename(out))[0]
            custom = scenes_story.SCENES.get(stem)
            kind = p.get("kind", "picture")
            describe = p.get("describe", "")
            jobs.append((out, lambda out=out, k=kind, n=stem, d=describe, c=custom:
                         render(pictures.compose(k, n, d, c), out, quantize=True)))
    if want("voices"):
        for v in manifest["voices"]:
            out = resource_file(v["path"], ".ogg")
            jobs.append((out, lambda out=out, v=v: audio.voice_clip(out, v.get("speaker", ""), v["text"])))
    return jobs


def expected_files(manifest):
    files = [resource_file(p["path"], ".png") for p in manifest["pictures"]]
    files += [resource_file(v["path"], ".ogg") for v in manifest["voices"]]
    for c in manifest["characters"]:
        files.append(os.path.join(ASSETS, "photos", c["name"] + "Circle.png"))
        if c.get("hasPhoto"):
            files.append(os.path.join(ASSETS, "photos", c["name"] + ".png"))
    return files


def prune(produced, manifest):
    """Remove media files in the generated folders that this run did not make."""
    dirs = {os.path.join(ASSETS, d) for d in OWNED_DIRS}
    dirs |= {os.path.dirname(f) for f in produced}
    removed = []
    for d in sorted(dirs):
        if not os.path.isdir(d) or os.path.abspath(d) == os.path.abspath(ASSETS):
            continue
        for fn in sorted(os.listdir(d)):
            f = os.path.join(d, fn)
            if os.path.isfile(f) and fn.lower().endswith((".png", ".ogg", ".wav")) and f not in produced:
                os.remove(f)
                removed.append(f)
    return removed


def main(argv=None):
    ap = argparse.ArgumentParser(description="Build the game's pictures and sounds into assets/.")
    ap.add_argument("--manifest", default=MANIFEST, help="media list of the story (default: %(default)s)")
    ap.add_argument("--only", action="append", choices=["icons", "sounds", "cast", "pictures", "voices"],
                    help="build only this part (may be repeated); stale files are then kept")
    ap.add_argument("--check", action="store_true", help="build nothing; list manifest entries without a file")
    ap.add_argument("-j", "--jobs", type=int, default=os.cpu_count() or 2)
    args = ap.parse_args(argv)

    manifest = load_manifest(args.manifest)
    if args.check:
        missing = [f for f in expected_files(manifest) if not os.path.isfile(f)]
        for f in missing:
            print("missing:", os.path.relpath(f, ROOT))
        print("%d files expected, %d missing" % (len(expected_files(manifest)), len(missing)))
        return 1 if missing else 0

    jobs = jobs_for(manifest, args.only)
    produced = set()
    failures = []
    with cf.ThreadPoolExecutor(max_workers=max(1, args.jobs)) as ex:
        futs = {ex.submit(fn): out for out, fn in jobs}
        for fut in cf.as_completed(futs):
            out = futs[fut]
            try:
                res = fut.result()
            except Exception as e:  # report every failure, then fail
                failures.append((out, e))
                continue
            if out:
                produced.add(out)
            if isinstance(res, list):
                produced.update(res)

    for out, e in failures:
        print("FAILED %s: %s" % (out and os.path.relpath(out, ROOT), e), file=sys.stderr)
    if not args.only and not failures:
        for f in prune(produced, manifest):
            print("removed stale", os.path.relpath(f, ROOT))

    big = [f for f in produced if f.endswith(".png") and os.path.getsize(f) > PICTURE_LIMIT]
    for f in sorted(big):
        print("warning: %s is %d KB" % (os.path.relpath(f, ROOT), os.path.getsize(f) // 1024), file=sys.stderr)
    total = sum(os.path.getsize(f) for f in produced)
    print("built %d files, %.1f MB" % (len(produced), total / 1048576.0))
    return 1 if failures else 0


if __name__ == "__main__":
    sys.exit(main())
