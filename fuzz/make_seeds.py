#!/usr/bin/env python3
"""Writes the seed corpora of the fuzz targets into fuzz/corpus/<target>/.

Each seed is a small script (or file) that takes its target down one deep
path: the opening exchange, a register rebuild, a folder request with a
fetch and a delete, a whole posting with an attachment, the address book's
dialogs. The step encodings are those described at the top of each
target's source file; the corpus is checked in, and this script writes it
again when an encoding changes:

    fuzz/make_seeds.py
"""

import os
import struct
import sys

HERE = os.path.dirname(os.path.abspath(__file__))

# Command codes (proto/commands.h).
FETCH_MAIL, READY, EXIT = 1, 8, 9
POST_BEGIN, POST_TEXT, POST_END, POST_SUBJECT = 28, 29, 30, 35
FOLDER_REQUEST, DELETE_MAIL, POST_TO = 41, 48, 70
HELLO, DOMAIN, NETID, SIG_BEGIN, SIG_LINE, SIG_END = 80, 107, 108, 109, 110, 111
REBUILD_TICK, EXTEND_TICK = 116, 117
FOLDER_BEGIN, FOLDER_DATA, FOLDER_END = 300, 301, 302
MAIL_BEGIN, MAIL_DATA, MAIL_END = 400, 401, 402
REGISTER, CHANGE_NETID, FOLDER_NAME, COSYSOP = 600, 601, 700, 808
ATTACH_TEXT, ATTACH_BEGIN, ATTACH_ABORT, ATTACH_NEXT = 809, 810, 811, 812
ATTACH_DATA, ATTACH_HEADER_END = 813, 814


def text(data):
    data = data.encode("latin-1") if isinstance(data, str) else data
    assert len(data) < 256
    return bytes([len(data)]) + data


def write(target, name, data):
    directory = os.path.join(HERE, "corpus", target)
    os.makedirs(directory, exist_ok=True)
    with open(os.path.join(directory, name), "wb") as f:
        f.write(data)


# ---- server_commands ---------------------------------------------------------

def s_packet(code, value=0, data=""):
    return bytes([0]) + struct.pack("<HH", code, value) + text(data)


def s_steps():
    return bytes([1])


def s_mail(n):
    return bytes([2, n])


def s_session(k):
    return bytes([3, k])


def s_end():
    return bytes([4])


def s_named(code, n):
    return bytes([6]) + struct.pack("<H", code) + bytes([n])


def s_opening():
    return (s_packet(HELLO) + s_packet(REGISTER) + s_steps() + s_packet(DOMAIN) +
            s_packet(NETID) + s_packet(COSYSOP) + s_packet(FOLDER_NAME) + s_packet(READY))


def s_posting(attachment):
    steps = (s_packet(SIG_BEGIN, 1) + s_packet(SIG_LINE, 1, "Ann Lee\n") + s_packet(SIG_END, 1) +
             s_packet(POST_BEGIN, 1) + s_packet(POST_TO, 0, "Bob <bob@example.org>") +
             s_packet(POST_SUBJECT, 7, "Minutes"))
    if attachment:
        steps += s_packet(POST_TEXT, 0, "\r\n--ZEB0123456789\r\n")
        steps += s_packet(POST_TEXT, 0, "Content-Type: text/plain; charset=us-ascii\r\n\r\n")
    steps += s_packet(POST_TEXT, 20, "The minutes follow.\n")
    if attachment:
        steps += s_packet(ATTACH_BEGIN, 11, "minutes.txt")
        steps += s_packet(ATTACH_TEXT, 0, "\r\n--ZEB0123456789\r\n")
        steps += s_packet(ATTACH_TEXT, 0,
                          "Content-Type: application/octet-stream; name=\"minutes.txt\"\r\n")
        steps += s_packet(ATTACH_HEADER_END, 0, "Content-Transfer-Encoding: base64\r\n\r\n")
        steps += s_packet(ATTACH_DATA, 0, "TWludXRlcyBvZiB0aGUgbWVldGluZw==\n")
        steps += s_packet(ATTACH_DATA, 0, "QW5kIG1vcmU=\n")
    return steps + s_packet(POST_END)


def server_seeds():
    t = "server_commands"
    write(t, "opening", bytes([0, 100]) + s_opening())
    write(t, "rebuild", bytes([8, 100]) + s_opening())
    write(t, "fetch-delete", bytes([1, 200]) + s_opening() + s_mail(1) + s_mail(2) + s_mail(130) +
          s_packet(FOLDER_REQUEST) + s_named(FETCH_MAIL, 1) + s_named(DELETE_MAIL, 2) +
          s_named(FETCH_MAIL, 1) + s_session(2) + s_packet(FOLDER_REQUEST) +
          s_named(FETCH_MAIL, 130))
    write(t, "two-sessions", bytes([0, 50]) + s_mail(3) + s_mail(4) + s_packet(FOLDER_REQUEST) +
          s_session(1) + s_named(FETCH_MAIL, 3) + s_session(0) + s_named(FETCH_MAIL, 3) +
          s_named(FETCH_MAIL, 4) + s_end() + s_named(FETCH_MAIL, 4))
    write(t, "posting", bytes([2, 100]) + s_opening() + s_posting(False))
    write(t, "posting-attachment", bytes([0, 100]) + s_opening() + s_posting(True))
    write(t, "netid", bytes([0, 0]) + s_opening() + s_packet(CHANGE_NETID, 5, "annie") +
          s_packet(CHANGE_NETID, 5, "taken") + s_packet(NETID) + bytes([5]) +
          s_packet(REGISTER) + s_steps() + s_packet(CHANGE_NETID, 6, "annie2"))


# ---- terminal_commands -------------------------------------------------------

OPTION, MAIL_LIST, MAIL_READ, MAIL_COMPOSE, SIGNATURE, ADDRESS_BOOK = range(6)
# Command and control ids (terminal/ui/command_ids.h).
K_OPEN_FOLDER, K_CHANGE_NETID, K_EDIT_SIGNATURE, K_EDIT_ADDRESS_BOOK = 3, 305, 306, 307
K_CLOSE, K_PREVIOUS, K_NEXT, K_READ, K_DELETE, K_COMPOSE = 301, 6, 7, 317, 303, 302
K_REPLY, K_PRINT, K_TOGGLE_HEADERS, K_DETACH, K_POST, K_ATTACH = 11, 316, 318, 324, 14, 325
K_ADD_ADDRESS, K_SIGNATURE_SWITCH = 313, 101
K_TO, K_SUBJECT, K_BODY, K_TEXT = 310, 311, 1, 1


def t_receive(code, value=0, data=""):
    return bytes([0]) + struct.pack("<HH", code, value) + text(data)


def t_step():
    return bytes([1])


def t_press(window, button):
    return bytes([2, window]) + struct.pack("<H", button)


def t_line(window, k, double):
    return bytes([3, window, k, 1 if double else 0])


def t_type(window, field, data, replace=False):
    return bytes([4, window]) + struct.pack("<H", field) + bytes([1 if replace else 0]) + text(data)


def t_popup(window, point, item):
    return bytes([5, window, point]) + struct.pack("<H", item)


def t_dialog(template, actions):
    steps = bytes([6, template - 1, len(actions)])
    for item, press, data in actions:
        steps += struct.pack("<H", item) + bytes([1 if press else 0]) + text(data)
    return steps


def t_file(k):
    return bytes([7, k])


def t_opening():
    return bytes([10])


def t_folder(n):
    return bytes([11, n])


def t_message(n):
    return bytes([12, n])


def t_open_folder(records):
    return t_opening() + t_press(OPTION, K_OPEN_FOLDER) + t_step() + t_folder(records)


def terminal_seeds():
    t = "terminal_commands"
    write(t, "opening", t_step() + t_opening() + t_step())
    confirm = t_dialog(5, [(1, True, "")])
    # Read a message (fetched on demand), toggle its headers and detach its
    # MIME part (both from the popup menu), step to the next and detach its
    # uuencoded file, print, reply; then mark one read and one never
    # fetched, and close the list.
    write(t, "fetch-read-delete",
          t_open_folder(6) + t_line(MAIL_LIST, 1, True) + t_step() + t_message(1) +
          t_popup(MAIL_READ, 2, K_TOGGLE_HEADERS) + t_file(1) + t_popup(MAIL_READ, 2, K_DETACH) +
          t_press(MAIL_READ, K_NEXT) + t_step() + t_message(2) + t_file(1) +
          t_popup(MAIL_READ, 2, K_DETACH) +
          t_file(3) + t_press(MAIL_READ, K_PRINT) + t_press(MAIL_READ, K_REPLY) +
          t_press(MAIL_COMPOSE, K_CLOSE) + t_press(MAIL_READ, K_CLOSE) +
          t_line(MAIL_LIST, 1, False) + t_press(MAIL_LIST, K_DELETE) +
          t_line(MAIL_LIST, 3, False) + t_press(MAIL_LIST, K_DELETE) + t_message(3) +
          t_press(MAIL_LIST, K_CLOSE) + t_press(OPTION, K_OPEN_FOLDER) + t_step() + t_folder(2))
    # A posting with a signature and an attachment, answered line by line.
    posting = (t_open_folder(1) + t_press(OPTION, K_EDIT_SIGNATURE) +
               t_type(SIGNATURE, K_TEXT, "Ann Lee\nHarbour Lights\n") +
               t_press(SIGNATURE, K_SIGNATURE_SWITCH) + t_press(SIGNATURE, K_CLOSE) +
               t_press(MAIL_LIST, K_COMPOSE) + t_type(MAIL_COMPOSE, K_TO, "bob@example.org") +
               t_type(MAIL_COMPOSE, K_SUBJECT, "Minutes") +
               t_type(MAIL_COMPOSE, K_BODY, "The minutes follow.\n" * 12) + t_file(0) +
               t_popup(MAIL_COMPOSE, 1, K_ATTACH) + t_press(MAIL_COMPOSE, K_POST))
    for _ in range(5):
        posting += t_receive(ATTACH_NEXT)
    write(t, "posting-attachment", posting + confirm + t_receive(POST_END, 1))
    # A posting the server refuses, with its reason.
    write(t, "posting-refused",
          t_open_folder(0) + t_press(MAIL_LIST, K_COMPOSE) +
          t_type(MAIL_COMPOSE, K_TO, "bob@example.org") + t_type(MAIL_COMPOSE, K_SUBJECT, "Hi") +
          t_type(MAIL_COMPOSE, K_BODY, "Hello.\n") + t_press(MAIL_COMPOSE, K_POST) +
          t_receive(POST_END, 0, "Your balance does not cover the postage"))
    # The address book: add two entries, delete one, write to the other.
    write(t, "address-book",
          t_opening() + t_press(OPTION, K_EDIT_ADDRESS_BOOK) +
          t_dialog(4, [(101, False, "Bob"), (102, False, "bob@example.org"), (1, True, "")]) +
          t_press(ADDRESS_BOOK, K_ADD_ADDRESS) +
          t_dialog(4, [(101, False, "Cy"), (102, False, "cy@example.org"), (2, True, "")]) +
          t_press(ADDRESS_BOOK, K_ADD_ADDRESS) + t_line(ADDRESS_BOOK, 0, False) +
          t_press(ADDRESS_BOOK, K_DELETE) + t_line(ADDRESS_BOOK, 0, True) +
          t_press(ADDRESS_BOOK, K_COMPOSE) + t_press(MAIL_COMPOSE, K_POST) + confirm +
          t_receive(POST_END, 1))
    # A NetID change through both dialogs, confirmed by the server.
    write(t, "netid-change",
          t_opening() + t_dialog(1, [(1, True, "")]) +
          t_dialog(2, [(102, False, "annie"), (1, True, "")]) +
          t_press(OPTION, K_CHANGE_NETID) + t_step() + confirm +
          t_receive(CHANGE_NETID, 1) + t_press(OPTION, K_CLOSE) + t_step() + t_receive(EXIT))
    # The server's names that must not reach a path.
    write(t, "names", t_receive(HELLO, 1, "..") + t_receive(FOLDER_NAME, 6, "../zeb") +
          t_step() + t_receive(MAIL_BEGIN, 0, "..\\zebterm.dll") +
          t_receive(MAIL_DATA, 3, "abc") + t_receive(MAIL_END, 1))


# ---- link_codec, job_files -----------------------------------------------------

def frame(kind, body):
    return bytes([kind]) + struct.pack("<H", len(body)) + body


def link_text(data):
    data = data.encode("latin-1")
    return struct.pack("<H", len(data)) + data


def link_seeds():
    t = "link_codec"
    key = bytes(range(32))
    handshake = (frame(1, struct.pack("<H", 1)) +
                 frame(2, struct.pack("<H", 1) + key + link_text("Harbour Lights BBS")) +
                 frame(3, link_text("ann") + link_text("secret")) +
                 frame(4, struct.pack("<i", 42) + link_text("Ann")) +
                 frame(6, link_text("zebterm.dll")) +
                 frame(7, link_text("zebterm.dll") + bytes([1]) + bytes(52) + link_text("ZEB Software") +
                       link_text("ZEBTERM") + link_text("v1.01") + link_text("ZEB Mail")) +
                 frame(8, link_text("zebterm.dll") + bytes([3]) + struct.pack("<I", 5)) +
                 frame(9, b"\x7fELF\x02") + frame(10, bytes(64)) + frame(11, link_text("zebterm.dll")) +
                 frame(12, bytes([1, 80, 0, 0, 0, 0])) + frame(12, bytes([1, 80, 0, 1, 0]) + b"SITE.DIR\0") +
                 frame(13, link_text("bye")))
    write(t, "handshake-whole", bytes([255]) + handshake)
    write(t, "handshake-bytewise", bytes([0]) + handshake)
    write(t, "refused", bytes([3]) + frame(1, struct.pack("<H", 1)) + frame(5, link_text("no")))
    write(t, "too-long", bytes([5]) + frame(12, bytes(300)))
    site_files = (frame(1, struct.pack("<H", 2)) +
                  frame(2, struct.pack("<H", 2) + key + link_text("Harbour Lights BBS")) +
                  frame(3, link_text("ann") + link_text("secret")) +
                  frame(4, struct.pack("<i", 42) + link_text("Ann")) +
                  frame(14, link_text("zebsig.txt")) + frame(15, link_text("zebsig.txt") + bytes([0])) +
                  frame(8, link_text("zebsig.txt") + bytes([1]) + struct.pack("<I", 5)) +
                  frame(9, b"-- \r\n") + frame(10, bytes(64)) +
                  frame(14, link_text("zebaddrs.txt")) +
                  frame(15, link_text("zebaddrs.txt") + bytes([1]) + bytes(range(64))) +
                  frame(8, link_text("zebaddrs.txt") + bytes([0]) + struct.pack("<I", 0)) +
                  frame(11, link_text("zebterm.dll")))
    write(t, "site-files", bytes([7]) + site_files)


def job_seeds():
    t = "job_files"
    def files(job, netid, site, addresses, quoted):
        prefix = site[:5]
        c = ("S D.%s%d D.%s%d %s - %d 0666\r\n" % (prefix, job, prefix, job, netid, job) +
             "S D.%s%d X.%s%d %s - %d 0666\r\n" % (prefix, job + 1, prefix, job + 1, netid, job + 1))
        x = "R %s\nU %s %s\nF D.%s%d\nI D.%s%d\n" % (netid, netid, site, prefix, job, prefix, job)
        x += ("Q\n" if quoted else "") + "C rmail " + " ".join(addresses) + "\n"
        return struct.pack("<H", job - 2) + text(c) + x.encode()
    write(t, "plain", files(17, "annlee", "mybbs1", ["bob@example.org"], False))
    write(t, "several", files(29998, "ann_lee-2", "kingston", ["bob@example.org", "cy@x.example"],
                              False))
    write(t, "quoted", files(4, "annlee", "mybbs1", ["o\\047neil@example.org"], True))


# ---- the file readers ---------------------------------------------------------

ROOT = os.path.dirname(HERE)


def source(path):
    with open(os.path.join(ROOT, path), "rb") as f:
        return f.read()


def packet(code, value, data=b""):
    return bytes([1]) + struct.pack("<HH", code, value) + data + b"\0"


def packet_seeds():
    t = "packet"
    write(t, "hello", packet(HELLO, 1, b"ABCDEFGH.IJK"))
    write(t, "data", packet(FOLDER_DATA, 240, bytes(range(240))))
    write(t, "register", bytes([1]) + struct.pack("<H", REGISTER))
    write(t, "post-end", bytes([1]) + struct.pack("<HH", POST_END, 1))
    write(t, "long-value", packet(MAIL_DATA, 60000, b"abc"))


def profile_seeds():
    t = "profile_reader"
    write(t, "site", b"[ZEBOV!]\r\nUserName=bbsmail\r\nLocalSite=mybbs1\r\nWinNetDir=/srv/uucp\r\n"
          b"MailCost=5\r\nFileID=29999\r\n[Bbsd]\r\nListen=127.0.0.1:2323\r\n")
    write(t, "odd", b"; a comment\n  [ zebov! ]  \nusername = bob \n\n[ZEBOV!]\nUserName=second\n"
          b"=novalue\nnoequals\n[broken\nFileId=-12 units\nA=" + b"x" * 120)
    write(t, "terminal", b"[ZEB]\r\nSignature=YES\r\nSupportAddress=help@zeb.example")
    write(t, "empty", b"")


def version_seeds():
    t = "version_block"
    for name in ("resources/zebterm.version", "platform/version/testdata/test.version"):
        write(t, os.path.basename(name), source(name))
    module = os.path.join(ROOT, "build", "fuzz", "modules", "zebterm.dll")
    if os.path.exists(module):
        import subprocess
        import tempfile
        with tempfile.TemporaryDirectory() as tmp:
            block = os.path.join(tmp, "block")
            elf = os.path.join(tmp, "elf")
            subprocess.run(["objcopy", "-O", "binary", "--only-section=.zebver", module, block],
                           check=True)
            subprocess.run(["objcopy", "--only-section=.zebver", module, elf], check=True)
            with open(block, "rb") as f:
                write(t, "block", f.read())
            with open(elf, "rb") as f:
                write(t, "module", f.read())


def delivery_seeds():
    t = "delivery_input"
    for name in ("message_plain.eml", "message_attachment.eml", "message_handle.eml"):
        write(t, name, source("server/gateway/testdata/" + name))
    write(t, "encoded", b"From: =?utf-8?q?J=C3=B6rg?= <j@example.de>\r\nSubject: =?iso-8859-1?b?"
          b"SGVsbG8gd29ybGQ=?=\r\n folded\r\n\r\nbody\r\n")
    write(t, "old-form", b"From: bob@example.org (Bob Smith)\nSubject:\n\n")


def netid_record(user, netid):
    return bytes([0]) + struct.pack("<i", user) + netid.encode().ljust(21, b"\0")[:21]


def netid_seeds():
    t = "netid_register"
    names = ["", "annlee", "", "bob", "zeb00004", "", "", "Carl-2"]
    register = b"".join(netid_record(k, n) for k, n in enumerate(names))
    write(t, "change", bytes([5]) + text("annie") + register)
    write(t, "taken", bytes([6]) + text("BOB") + register)
    write(t, "torn-past-end", bytes([200]) + text("newname") + register + b"\0\1\2")
    write(t, "no-terminator", bytes([1]) + text("x") + bytes([0]) + struct.pack("<i", 9) + b"y" * 21)


def folder_record(base, status, summary):
    return (b"\0" + base.encode().ljust(8, b"\0") + bytes(11) + status.encode() +
            summary.encode().ljust(127, b"\0")[:127] + bytes(2))


def folder_seeds():
    t = "folder_index"
    records = b"".join(folder_record("M%07d" % k, "N D"[k % 3], "Sender  subject %d" % k)
                       for k in range(5))
    write(t, "five", bytes([1]) + records)
    write(t, "torn", bytes([0]) + records + b"\0ABC")
    write(t, "odd-names", bytes([2]) + folder_record("../x", "N", "up") +
          folder_record("A\nB", "d", "line") + folder_record("", "D", "no name"))


def message_seeds():
    t = "message_view"
    write(t, "several-parts", source("terminal/ui/testdata/several_parts.eml"))
    write(t, "attachment", source("server/gateway/testdata/message_attachment.eml"))
    write(t, "uuencoded", b"From: a@b\nSubject: file\n\nbegin 644 ../../x.bin\n#86)C\n`\nend\n")
    write(t, "no-name", b"MIME-Version: 1.0\nContent-Type: multipart/mixed; boundary=\"b\"\n\n--b\n"
          b"Content-Type: application/octet-stream\nContent-Disposition: attachment; filename=.."
          b"\nContent-Transfer-Encoding: base64\n\nAAECAw==\n--b--\n")


def main():
    server_seeds()
    terminal_seeds()
    link_seeds()
    job_seeds()
    packet_seeds()
    profile_seeds()
    version_seeds()
    delivery_seeds()
    netid_seeds()
    folder_seeds()
    message_seeds()
    return 0


if __name__ == "__main__":
    sys.exit(main())
