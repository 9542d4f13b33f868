10 rem tamlore corvana hello demo
20 scnclr
30 border 0
40 print "hello from tamlore corvana!"
50 print "mega65 basic 65, tokenized by petcat"
60 for i=0 to 31
70 border i
80 sleep 0.05
90 next i
100 goto 60
