<!DOCTYPE html>
<html>
<head><title>Disk directory</title>
<style>body { color: #333; }</style>
</head>
<body onload="init()">
<?php
declare(strict_types=1);

namespace Retro\Disk;

final class Entry
{
    public function __construct(public string $name, public int $blocks) {}
}

$entries = [new Entry('DEMO', 12), new Entry("LOADER", 1)];
$footer = <<<HTML
  <p>{$entries[0]->name}</p>
HTML;
foreach ($entries as $entry) {
    printf("%-16s %3d\n", $entry->name, $entry->blocks);
}
?>
<script>function init() { console.log("ready"); }</script>
</body>
</html>
