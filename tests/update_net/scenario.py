#!/usr/bin/python3
"""Writes the scripted server's scenario for the updater's black-box tests.

  scenario.py SERVER_DIR release TAG ASSET [OPTION=VALUE...]
      Page 1 of the release list holds one release TAG whose "tavrin.exe"
      asset is the file ASSET (its size and SHA-256 published); the asset's
      download redirects to an asset host that serves the file. Options:
      size=N and digest=TEXT publish other values, delay=SECONDS slows the
      download (per 64 KiB).
  scenario.py SERVER_DIR status CODE
      The release list answers with the HTTP status CODE.
"""
import hashlib
import json
import os
import sys

server_dir, kind = sys.argv[1], sys.argv[2]
api = "api.github.com /repos/dorquell/tavrin/releases?per_page=100&page=1"
page = "https://github.com/dorquell/tavrin/releases"
routes = {}

if kind == "release":
    tag, asset = sys.argv[3], sys.argv[4]
    options = dict(arg.split("=", 1) for arg in sys.argv[5:])
    with open(asset, "rb") as f:
        data = f.read()
    size = int(options.get("size", len(data)))
    digest = options.get("digest", "sha256:" + hashlib.sha256(data).hexdigest())
    download = "/dorquell/tavrin/releases/download/" + tag + "/tavrin.exe"
    release = {
        "tag_name": tag, "name": "tavrin " + tag, "draft": False, "prerelease": False,
        "body": "## What changed\n- **Faster** start\n- See [the page](" + page + "/tag/" + tag + ")",
        "published_at": "2026-11-21T09:00:00Z", "author": {"login": "builder"},
        "html_url": page + "/tag/" + tag,
        "assets": [{"name": "tavrin.exe", "state": "uploaded", "size": size, "digest": digest,
                    "browser_download_url": "https://github.com" + download}],
    }
    routes[api] = {"status": 200, "body": json.dumps([release])}
    routes["github.com " + download] = {
        "status": 302, "headers": {"Location": "https://release-assets.githubusercontent.com/asset/tavrin.exe"}}
    served = {"status": 200, "file": os.path.abspath(asset)}
    if "delay" in options:
        served["delay"] = float(options["delay"])
    routes["release-assets.githubusercontent.com /asset/tavrin.exe"] = served
elif kind == "status":
    routes[api] = {"status": int(sys.argv[3]), "body": "{}"}
else:
    sys.exit("unknown scenario " + kind)

with open(os.path.join(server_dir, "scenario.json.tmp"), "w", encoding="utf-8") as f:
    json.dump({"routes": routes}, f)
os.replace(os.path.join(server_dir, "scenario.json.tmp"), os.path.join(server_dir, "scenario.json"))
