<?xml version="1.0" encoding="UTF-8"?>
<!-- The framing of the render command done by an XSLT processor, to time
     the one against the other on the same templates in the same run (the
     command is in the README, under Benchmarks).

     Every div whose id begins with TSPLAYAREA, outside another play area,
     gets behind its content a centred, bordered one-cell table with the
     name after the prefix, in the div's namespace; white-space-only text is
     dropped, as the render drops it; everything else is copied. -->
<xsl:stylesheet version="1.0" xmlns:xsl="http://www.w3.org/1999/XSL/Transform">
  <xsl:output method="xml" encoding="UTF-8"/>
  <xsl:strip-space elements="*"/>

  <xsl:template match="@*|node()">
    <xsl:copy>
      <xsl:apply-templates select="@*|node()"/>
    </xsl:copy>
  </xsl:template>

  <!-- Elements are told apart inside the template: a match pattern with a
       predicate makes libxslt count each element's siblings, which costs
       the square of a long list. -->
  <xsl:template match="*">
    <xsl:choose>
      <xsl:when test="name() = 'div' and starts-with(@id, 'TSPLAYAREA')">
        <xsl:variable name="ns" select="namespace-uri()"/>
        <xsl:copy>
          <xsl:copy-of select="@*|node()"/>
          <xsl:element name="div" namespace="{$ns}">
            <xsl:attribute name="align">center</xsl:attribute>
            <xsl:element name="table" namespace="{$ns}">
              <xsl:attribute name="width">100%</xsl:attribute>
              <xsl:attribute name="height">100%</xsl:attribute>
              <xsl:attribute name="border">1</xsl:attribute>
              <xsl:attribute name="cellpadding">0</xsl:attribute>
              <xsl:attribute name="cellspacing">0</xsl:attribute>
              <xsl:element name="tr" namespace="{$ns}">
                <xsl:element name="td" namespace="{$ns}">
                  <xsl:element name="div" namespace="{$ns}">
                    <xsl:attribute name="align">center</xsl:attribute>
                    <xsl:value-of select="substring-after(@id, 'TSPLAYAREA')"/>
                  </xsl:element>
                </xsl:element>
              </xsl:element>
            </xsl:element>
          </xsl:element>
        </xsl:copy>
      </xsl:when>
      <xsl:otherwise>
        <xsl:copy>
          <xsl:apply-templates select="@*|node()"/>
        </xsl:copy>
      </xsl:otherwise>
    </xsl:choose>
  </xsl:template>
</xsl:stylesheet>
