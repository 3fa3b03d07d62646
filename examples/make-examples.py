#!/usr/bin/env python3
"""Writes the example logs and configuration as the program reads them:
Shift_JIS (code page 932) with CR LF line ends; and two as other programs
write them: a chat log in UTF-8 with the formatting codes of chat clients,
and a mail folder as a mail program saves it (ISO-2022-JP, encoded words,
a quoted-printable body, an attachment).

Run from anywhere: python3 examples/make-examples.py
The files are committed; run this again only after changing the texts below.
"""

from pathlib import Path

HERE = Path(__file__).resolve().parent

# Nickname prefix, display name, style class ("talk_" + class in tarvenlok.css).
SPEAKERS = """\
taro    太郎  1
hanako  花子  2
jiro    次郎  3
saburo  三郎  4
yuki    雪    5
"""

# Every kind of line the chat renderer knows, and two it leaves out.
CHAT = """\
09:58 *** taro has joined #tarvenlok
09:59 *** hanako has joined #tarvenlok
10:00 *** Topic for #tarvenlok: リリース準備
10:00 <taro> おはようございます。今日は <b>1.0</b> のリリースです
10:01 <hanako> おはよう！ 手順は http://example.com/tarvenlok/release.html にあります
10:01 >taro< 了解、<i>すぐ</i>読みます
10:02 *** jiro has joined #tarvenlok
10:02 <jiro> 比較は a < b かつ b > c で、<script> のようなタグは通りません
10:03 <jiro> Q&A は <u>README</u> にまとめました
10:03 *** New topic on #tarvenlok by taro: 1.0 をリリース <本日>
10:04 *** saburo has joined #tarvenlok
10:04 <saburo> 配布物は ftp://ftp.example.com/pub/tarvenlok/ に置きました
10:05 <saburo> ミラーは http://mirror.example.org/tarvenlok/です
10:05 *** guest42 has joined #tarvenlok
10:06 <guest42> はじめまして、見学です
10:06 *** guest42 is now known as yuki
10:07 <yuki> 改めて、雪です。よろしく <strong>お願いします</strong>
10:08 -NickServ- This nickname is registered.
10:09 *** jiro is now known as jiro_lunch
10:10 *** jiro_lunch has left #tarvenlok (jiro)
10:11 *** hanako has left #tarvenlok (お昼に行ってきます)
10:12 *** saburo has left #tarvenlok (Ping timeout: 240 seconds)
Day changed Mon Dec 21 2026
00:01 <taro> 日付が変わりました。おやすみなさい
00:02 *** taro has left #tarvenlok (Connection reset by peer)
"""

# The last two messages show what other mail programs write: no
# "Content-Transfer-Encoding: 7bit" line, a "-0800" zone, "Date: " before
# "Subject: ", and a body line that begins "From ".
MAIL = """\
From taro@example.jp Sun Dec 20 09:00:00 2026
From: "山田 太郎" <taro@example.jp>
To: hanako@example.jp
Subject: 1.0 のリリースについて
Date: Sun, 20 Dec 2026 09:00:00 +0900
Content-Transfer-Encoding: 7bit

花子さん

1.0 の準備ができました。
手順は http://example.com/tarvenlok/release.html にまとめてあります。

太郎

From hanako@example.jp Sun Dec 20 09:30:00 2026
From: 鈴木 花子 <hanako@example.jp>
Subject: Re: 1.0 のリリースについて
Date: Sun, 20 Dec 2026 09:30:00 +0900
Content-Transfer-Encoding: 7bit

太郎さん

> 1.0 の準備ができました。
> 手順は http://example.com/tarvenlok/release.html にまとめてあります。

読みました。<b>ありがとう</b>！
一点だけ: 比較の a < b は逆では？

花子

From jiro Sun Dec 20 10:00:00 2026
From: jiro
Subject: [tarvenlok] <重要> 比較の件
Date: Sun, 20 Dec 2026 10:00:00 +0900
Content-Transfer-Encoding: 7bit

＞一点だけ: 比較の a < b は逆では？
その通りでした。直しておきます。

From saburo@example.com Sun Dec 20 17:15:00 2026
Date: Sun, 20 Dec 2026 17:15:00 -0800
From: Saburo Sato <saburo@example.com> (San Francisco)
Subject: Re: [tarvenlok] <重要> 比較の件
MIME-Version: 1.0
Content-Type: text/plain; charset=Shift_JIS

次郎さん

From the minutes: 比較の修正は 1.0 に入れることになりました。
ミラーの準備もできています。

三郎

From yuki@example.jp Mon Dec 21 08:00:00 2026
From: 雪 <yuki@example.jp>
Date: Mon, 21 Dec 2026 08:00:00 +0900
Subject: 見学のお礼
Content-Transfer-Encoding: 8bit

皆さん

昨日は見学させていただき、ありがとうございました。
"""

# As a current chat client writes it: UTF-8 with LF line ends, bold and
# colour codes, and an emoji that Shift_JIS cannot hold.
CHAT_UTF8 = """\
21:00 *** taro has joined #tarvenlok
21:00 *** hanako has joined #tarvenlok
21:01 <taro> こんばんは。このログは \x02UTF-8\x02 で書かれています
21:01 <hanako> \x0304,01赤い字\x03 や \x1f下線\x1f は消えて、文字だけが残ります
21:02 <taro> 絵文字 😀 は参照になります。高円寺の記事は http://ja.wikipedia.org/wiki/高円寺 です
21:03 *** hanako has left #tarvenlok (おやすみなさい)
"""


def encoded_word(text: str, charset: str = "iso-2022-jp") -> str:
    import base64
    return f"=?{charset.upper()}?B?{base64.b64encode(text.encode(charset)).decode()}?="


def quoted_printable(text: str) -> str:
    import quopri
    return quopri.encodestring(text.encode("utf-8")).decode()


def saved_mail() -> bytes:
    """A folder as a mail program saves it: headers folded and encoded, a
    7-bit ISO-2022-JP body, a quoted-printable UTF-8 body, and a message in
    two parts with a PDF attached."""
    import base64
    body = "花子さん\n\nリリースノートを書きました。三点、確認してください。\n\n太郎\n\n"
    first = (
        "From taro@example.jp Tue Dec 22 09:00:00 2026\n"
        f"From: {encoded_word('山田 太郎')} <taro@example.jp>\n"
        "To: hanako@example.jp\n"
        f"Subject: {encoded_word('リリースノートの')}\n {encoded_word('確認をお願いします')}\n"
        "Date: Tue, 22 Dec 2026 09:00:00 +0900\n"
        "MIME-Version: 1.0\n"
        "Content-Type: text/plain; charset=ISO-2022-JP\n"
        "Content-Transfer-Encoding: 7bit\n\n"
    ) + body.encode("iso-2022-jp").decode("ascii")
    second = (
        "From hanako@example.jp Tue Dec 22 10:00:00 2026\n"
        f"From: {encoded_word('鈴木 花子', 'utf-8')} <hanako@example.jp>\n"
        "To: taro@example.jp\n"
        "Subject: Re: =?UTF-8?Q?=E3=83=AA=E3=83=AA=E3=83=BC=E3=82=B9?=\n"
        "Date: Tue, 22 Dec 2026 10:00:00 +0900\n"
        "MIME-Version: 1.0\n"
        "Content-Type: text/plain; charset=UTF-8\n"
        "Content-Transfer-Encoding: quoted-printable\n\n"
    ) + quoted_printable(
        "太郎さん\n\n> リリースノートを書きました。三点、確認してください。\n\n"
        "読みました。とても長い一行は、メールプログラムが保存するときに七十六文字で折り返されますが、ページでは一行に戻ります。\n\n花子\n"
    ) + "\n"
    pdf = b"%PDF-1.4\n" + bytes(range(256)) * 12
    attachment = base64.encodebytes(pdf).decode()
    third = (
        "From saburo@example.com Tue Dec 22 11:00:00 2026\n"
        "From: Saburo Sato <saburo@example.com>\n"
        "To: taro@example.jp\n"
        f"Subject: {encoded_word('資料を送ります')}\n"
        "Date: Tue, 22 Dec 2026 11:00:00 +0900\n"
        "MIME-Version: 1.0\n"
        'Content-Type: multipart/mixed; boundary="=_tarvenlok_example"\n\n'
        "This is a multi-part message in MIME format.\n"
        "--=_tarvenlok_example\n"
        "Content-Type: text/plain; charset=ISO-2022-JP\n"
        "Content-Transfer-Encoding: 7bit\n\n"
    ) + "太郎さん\n\n発表の資料を添付します。\n\n三郎\n".encode("iso-2022-jp").decode("ascii") + (
        "--=_tarvenlok_example\n"
        f'Content-Type: application/pdf; name="{encoded_word("発表資料.pdf")}"\n'
        "Content-Transfer-Encoding: base64\n"
        f'Content-Disposition: attachment; filename="{encoded_word("発表資料.pdf")}"\n\n'
    ) + attachment + "--=_tarvenlok_example--\n"
    return (first + second + third).replace("\n", "\r\n").encode("ascii")


# A small archive of two months, a folder each, for `tarvenlok --archive
# examples/archive`: chat logs named by their day, a mail folder a month.
ARCHIVE = {
    "2026/11/1127.txt": """\
21:00 *** taro has joined #tarvenlok
21:00 *** hanako has joined #tarvenlok
21:01 <taro> 来月のリリースの予定表を作りました
21:01 <taro> https://example.com/tarvenlok/schedule.html にあります
21:02 <hanako> ありがとう。ソースの整理は私がやります
21:02 <hanako> 表の二行目、日付が違うかも
21:03 <taro> 直しました
21:05 *** hanako has left #tarvenlok (おやすみなさい)
""",
    "2026/11/1130.txt": """\
09:30 *** jiro has joined #tarvenlok
09:31 <jiro> 検索のテストを書いています
09:31 <jiro> 「表」や「ソ」のような字でも見つかるはずです
09:32 *** saburo has joined #tarvenlok
09:33 <saburo> ミラーの容量、足りそうです
09:40 *** jiro has left #tarvenlok (Ping timeout: 240 seconds)
""",
    "2026/11/20261127-mail.txt": """\
From hanako@example.jp Fri Nov 27 22:00:00 2026
From: 鈴木 花子 <hanako@example.jp>
Subject: 予定表について
Date: Fri, 27 Nov 2026 22:00:00 +0900
Message-ID: <20261127.1@example.jp>
Content-Transfer-Encoding: 7bit

太郎さん

予定表を見ました。二行目の日付は 12 月 20 日ですね。

花子

From taro@example.jp Fri Nov 27 22:30:00 2026
From: "山田 太郎" <taro@example.jp>
Subject: Re: 予定表について
Date: Fri, 27 Nov 2026 22:30:00 +0900
Message-ID: <20261127.2@example.jp>
Content-Transfer-Encoding: 7bit

> 予定表を見ました。二行目の日付は 12 月 20 日ですね。
はい、直しておきました。

太郎
""",
    "2026/12/1220.txt": CHAT,
    "2026/12/1221.txt": """\
09:00 *** yuki has joined #tarvenlok
09:01 <yuki> 昨日はありがとうございました
09:02 *** taro has joined #tarvenlok
09:02 <taro> どういたしまして。表示の崩れがあれば教えてください
09:03 <yuki> 了解です
""",
    "2026/12/20261220-mail.txt": MAIL,
}


def write(name: str, text: str) -> None:
    data = text.replace("\n", "\r\n").encode("cp932")
    path = HERE / name
    path.parent.mkdir(parents=True, exist_ok=True)
    path.write_bytes(data)


def main() -> None:
    write("tarvenlok.dat", SPEAKERS)
    write("chat.txt", CHAT)
    write("mail.txt", MAIL)
    (HERE / "chat_utf8.txt").write_bytes(CHAT_UTF8.encode("utf-8"))
    (HERE / "mail_saved.txt").write_bytes(saved_mail())
    for name, text in ARCHIVE.items():
        write("archive/" + name, text)


if __name__ == "__main__":
    main()
