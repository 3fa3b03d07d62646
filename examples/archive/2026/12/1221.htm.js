// tarvenlok search data 1
tarvenlokData([
"09:00",
-1,"yuki has joined #tarvenlok",
"09:01",
0,"ğ“ú‚Í‚ ‚è‚ª‚Æ‚¤‚²‚´‚¢‚Ü‚µ‚½",
"09:02",
-1,"taro has joined #tarvenlok",
1,"‚Ç‚¤‚¢‚½‚µ‚Ü‚µ‚ÄB\u8868¦‚Ì•ö‚ê‚ª‚ ‚ê‚Î‹³‚¦‚Ä‚­‚¾‚³‚¢",
"09:03",
0,"—¹‰ğ‚Å‚·",
0],["á","‘¾˜Y"]);
