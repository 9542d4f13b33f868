10 rem tamlore corvana hello demo
20 print chr$(147)
30 print "hello from tamlore corvana!"
40 print "basic v2, tokenized by petcat"
50 for i=0 to 15
60 poke 53280,i
70 for d=1 to 150:next d
80 next i
90 goto 50
