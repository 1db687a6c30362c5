<?php
// Shows callers the address their request came from. QuilmIP takes the text between "ADR" and
// the next "</" after the first "IP", so nothing above the marked line may contain "ADR".
$address = htmlspecialchars($_SERVER['REMOTE_ADDR'] ?? '', ENT_QUOTES | ENT_HTML5, 'UTF-8');
?>
<!DOCTYPE html>
<html lang="de">
<head>
<meta charset="utf-8">
<title>Ihre öffentliche Adresse</title>
</head>
<body>
<p>IP-ADR<?= $address ?></p>
</body>
</html>
